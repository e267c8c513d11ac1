#pragma once
// The display's 6-bit colour components as the 8 bits every device shows: c * 255 / 63, rounded to
// the nearest (0 -> 0, 32 -> 130, 63 -> 255). The window, the terminal and the recorder's files all
// take their colours from here, so a palette entry looks the same on each.
#include <cstdint>

#include "display/display.h"

namespace wj {

constexpr std::uint8_t widen_component(std::uint8_t six_bits) {
  return static_cast<std::uint8_t>((six_bits * 255 + 31) / 63);
}

// A palette entry as 0xRRGGBB.
constexpr std::uint32_t widen_colour(const Colour& colour) {
  return std::uint32_t{widen_component(colour.red)} << 16 | std::uint32_t{widen_component(colour.green)} << 8 |
         widen_component(colour.blue);
}

}  // namespace wj
