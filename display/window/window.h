#pragma once
// The window device: the program's PC screen in a desktop window.
#include <memory>

#include "display/device.h"
#include "shell/settings.h"

namespace wj {

// True when a graphical display can be reached (so the window can open).
bool graphical_display_reachable();

// Opens the window in text mode; throws std::runtime_error when it cannot.
std::unique_ptr<Device> open_window_device(const Settings& settings);

}  // namespace wj
