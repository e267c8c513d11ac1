#pragma once
// The window device: the program's PC screen in a desktop window.
//
// The window shows the text screen or the picture, scaled sharply at 4:3 and letterboxed, and is
// resizable; Alt+Enter and F11 toggle desktop fullscreen. Console text also goes to standard
// output. Passes are paced at the configured rate at the key poll; presenting never waits for the
// display. Closing the window, SIGINT or SIGTERM hold Esc in the key queue, so the run ends
// through its own shutdown; nothing is shown after that.
#include <memory>

#include "display/device.h"

namespace wj {

struct WindowConfig {
  int rate = 70;            // passes per second, 0 unpaced
  bool fullscreen = false;  // open in desktop fullscreen
};

// True when DISPLAY or WAYLAND_DISPLAY is set and the video system starts.
bool graphical_display_reachable();

// Opens the window in text mode; throws std::runtime_error when it cannot.
std::unique_ptr<Device> open_window_device(const WindowConfig& config);

}  // namespace wj
