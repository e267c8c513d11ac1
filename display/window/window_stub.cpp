// Placeholder until the window device lands.
#include <stdexcept>

#include "display/window/window.h"

namespace wj {
bool graphical_display_reachable() { return false; }
std::unique_ptr<Device> open_window_device(const Settings&) { throw std::runtime_error("no window device yet"); }
}  // namespace wj
