#include "output/present.h"

#include "display/display.h"
#include "field/sizes.h"

namespace wj {

void build_saturation_table(SaturationTable& table) {
  for (int n = 0; n < 256; ++n) table[n] = n == 0 ? 0 : 255;
}

namespace {

// A value of 0..255 shows as itself, anything larger as 255.
inline std::uint8_t saturate(std::uint32_t value, const SaturationTable& saturation) {
  return static_cast<std::uint8_t>(value | saturation[(value >> 8) & 0xFF]);
}

}  // namespace

void present_frame(const std::uint16_t* accum, const SaturationTable& saturation) {
  for (int y = 0; y < field_height - 1; ++y) {
    const std::uint16_t* row = accum + y * field_width;
    const std::uint16_t* next_row = row + field_width;
    std::uint32_t left = 0;
    std::uint32_t lower_left = 0;
    const auto py = static_cast<std::int16_t>(2 * y);
    for (int x = 0; x < field_width; ++x) {
      const std::uint32_t cur = row[x];
      const std::uint32_t below = next_row[x];
      const auto px = static_cast<std::int16_t>(2 * x);
      write_pixel(px, py, saturate((left + cur) / 2, saturation));
      write_pixel(static_cast<std::int16_t>(px + 1), py, saturate(cur, saturation));
      write_pixel(px, static_cast<std::int16_t>(py + 1), saturate((left + cur + lower_left + below) / 4, saturation));
      write_pixel(static_cast<std::int16_t>(px + 1), static_cast<std::int16_t>(py + 1),
                  saturate((cur + below) / 2, saturation));
      left = cur;
      lower_left = below;
    }
  }
}

}  // namespace wj
