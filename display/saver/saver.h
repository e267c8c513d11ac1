#pragma once
// The screensaver device: the animation with no help text and no start key, stepping screens and
// palettes by itself through the same key bytes a person would type (SPACE, p) at the key poll.
//
// It draws either into a window it is given (a screensaver daemon's window, the root window, a
// settings dialog's preview), never reading keys or the pointer there, following that window's size
// and sleeping while it is unviewable (itself or an ancestor unmapped); or into windows of its own
// over every monitor (on X11, of every X screen), ending on a key, a click or a move of the pointer.
// While nothing of its output can be seen it draws nothing and sleeps. SIGINT, SIGTERM, the given
// window being destroyed or the input that wakes hold Esc in the key queue, so the run ends through
// its own shutdown; nothing is shown after that. A stop signal is handed to stopped_by_signal, so
// that the program can end by it once the run is over, as daemons and shells expect. A lost
// connection to the display ends the process at once with lost_display_status
// (display/desktop/x11_link.h) and one line on standard error.
#include <cstdint>
#include <functional>
#include <memory>

#include "display/device.h"
#include "display/saver/key_schedule.h"

namespace wj::saver {

enum class Target { own_windows, given_window };

struct SaverConfig {
  SchedulePlan schedule;               // its rate paces the passes too (0: unpaced)
  Target target = Target::own_windows;
  std::uint32_t window = 0;            // for given_window: the X window id, 0 for the root window
  std::function<void(int)> stopped_by_signal;  // told the stop signal that ended the run, if one did
};

// Opens the device's output; throws std::runtime_error when it cannot.
std::unique_ptr<Device> open_saver_device(const SaverConfig& config);

}  // namespace wj::saver
