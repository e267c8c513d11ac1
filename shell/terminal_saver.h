#pragma once
// The screensaver in a terminal (wobblejar-saver --terminal), for tmux's lock-command and the like:
// the terminal device drawing as the X screensaver does, with no help text and no title line,
// screens and palettes stepping by themselves on the X saver's key schedule, and the run ending at
// the first key the person types or mouse event the terminal reports. The terminal is given back as
// on every way out of the terminal device.
#include <memory>

#include "display/device.h"
#include "display/saver/key_schedule.h"
#include "display/terminal/terminal.h"

namespace wj {

// Throws std::runtime_error when the terminal cannot be taken.
std::unique_ptr<Device> open_terminal_saver(const saver::SchedulePlan& plan, GraphicsChoice graphics);

}  // namespace wj
