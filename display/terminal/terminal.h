#pragma once
// The terminal device: the animation in half-block cells of any terminal.
#include <memory>

#include "display/device.h"
#include "shell/settings.h"

namespace wj {

// True when standard input and output are a terminal.
bool terminal_reachable();

// Takes over the terminal; throws std::runtime_error when it cannot.
std::unique_ptr<Device> open_terminal_device(const Settings& settings);

}  // namespace wj
