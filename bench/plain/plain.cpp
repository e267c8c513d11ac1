/*
 * Sums the drawn blobs into a grid of cells, then spreads a filled grid over the display as two by
 * two pixels a cell. The caller carries the grid from one step to the other. Intermediate values
 * are computed in double and rounded to float at fixed points, so regrouping the arithmetic can
 * change the output.
 */
#include "plain/plain.h"

#include <cmath>
#include <cstring>

#include "display/display.h"
#include "field/accumulate.h"
#include "field/blobs.h"
#include "field/sizes.h"

namespace wj::plain {

namespace {

int clamp_to_grid(double value, int last) {
  int v = static_cast<int>(value);  // truncation toward zero
  if (v < 0) v = 0;
  if (v > last) v = last;
  return v;
}

// A value of 0..255 shows as itself, anything larger as 255.
inline std::uint8_t saturate(std::uint32_t value, const SaturationTable& saturation) {
  // 300 is 0x12C: entry 1 has to set the low eight bits, giving 255, while entry 0 has to leave
  // them alone.
  return static_cast<std::uint8_t>(value | saturation[(value >> 8) & 0xFF]);
}

}  // namespace

void accumulate_blobs_plain(std::uint16_t* accum, const FalloffTable& falloff, int screen, std::int16_t frame) {
  std::memset(accum, 0, sizeof(std::uint16_t) * accum_cells);
  const int drawn = drawn_blob_count(screen);
  for (int i = 1; i <= drawn; ++i) {
    const float radius = blobs.radius[i];
    const float x = blobs.x[i];
    const float y = blobs.y[i];
    const float x_scale = blobs.x_scale[i];
    const float y_scale = blobs.y_scale[i];

    // The box just holds the cells with j below 1000: for radius 20 and scale 1, rx is 14.142 and
    // k is 5, and 14.142 squared times 5 is about 1000.
    const float rx = static_cast<float>(static_cast<double>(radius) * 0.7071 / x_scale);
    const float ry = static_cast<float>(static_cast<double>(radius) * 0.7071 / y_scale);
    int strength = 31;
    // On odd screens the strength swings between 0 and 30, with the phase shifted from blob to
    // blob.
    if (screen & 1) strength = static_cast<int>(std::sin(i * 100 + frame * 0.05) * 15.0 + 15.0);
    const float k = static_cast<float>(2000.0 / (static_cast<double>(radius) * radius));

    const int x0 = clamp_to_grid(static_cast<double>(x) - rx + 1, field_width - 1);
    const int x1 = clamp_to_grid(static_cast<double>(x) + rx, field_width - 1);
    const int y0 = clamp_to_grid(static_cast<double>(y) - ry + 1, field_height - 1);
    const int y1 = clamp_to_grid(static_cast<double>(y) + ry, field_height - 1);
    if (strength == 0) continue;

    // One step short of y0, as the loop adds y_scale before using dy. The rounding to float
    // carries over from row to row, so computing dy afresh from cy could change j.
    float dy = static_cast<float>((static_cast<double>(y0) - y - 1) * y_scale);
    for (int cy = y0; cy <= y1; ++cy) {
      dy = static_cast<float>(static_cast<double>(dy) + y_scale);
      const float dy2 = static_cast<float>(static_cast<double>(dy) * dy);
      float dx = static_cast<float>((static_cast<double>(x0) - x - 1) * x_scale);
      std::uint16_t* row = accum + cy * field_width;
      for (int cx = x0; cx <= x1; ++cx) {
        dx = static_cast<float>(static_cast<double>(dx) + x_scale);
        const auto j = static_cast<std::int32_t>((static_cast<double>(dx) * dx + dy2) * k);
        if (j < 1000) row[cx] = static_cast<std::uint16_t>(row[cx] + ((falloff[j] * strength) >> 7));
      }
    }
  }
}

void present_frame_plain(const std::uint16_t* accum, const SaturationTable& saturation) {
  // The last cell row serves only as next_row and gets no pixels of its own.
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
      // Averages are taken before saturating: 400 beside 100 gives 250, not 177.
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

}  // namespace wj::plain
