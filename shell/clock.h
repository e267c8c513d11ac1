#pragma once
// The calendar clock, read once per run to seed the random draw.
#include <cstdint>

namespace wj {

std::uint32_t calendar_seconds();  // seconds since 1 January 1970, low 32 bits

}  // namespace wj
