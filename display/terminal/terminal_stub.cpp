// Placeholder until the terminal device lands.
#include <stdexcept>

#include "display/terminal/terminal.h"

namespace wj {
bool terminal_reachable() { return false; }
std::unique_ptr<Device> open_terminal_device(const Settings&) { throw std::runtime_error("no terminal device yet"); }
}  // namespace wj
