/*
 * Supplies whole seconds of system time, wrapping modulo 2^32 when narrowed.
 */
#include "shell/clock.h"

#include <ctime>

namespace wj {

std::uint32_t calendar_seconds() { return static_cast<std::uint32_t>(std::time(nullptr)); }

}  // namespace wj
