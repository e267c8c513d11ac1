#include "field/accumulate.h"

#include <cmath>
#include <cstring>

#include "field/blobs.h"
#include "field/sizes.h"

namespace wj {

int drawn_blob_count(int screen) { return blob_count / ((screen & 4) + 1); }

namespace {

int clamp_to_grid(double value, int last) {
  int v = static_cast<int>(value);  // truncation toward zero
  if (v < 0) v = 0;
  if (v > last) v = last;
  return v;
}

}  // namespace

void accumulate_blobs(std::uint16_t* accum, const FalloffTable& falloff, int screen, std::int16_t frame) {
  std::memset(accum, 0, sizeof(std::uint16_t) * accum_cells);
  const int drawn = drawn_blob_count(screen);
  for (int i = 1; i <= drawn; ++i) {
    const float radius = blobs.radius[i];
    const float x = blobs.x[i];
    const float y = blobs.y[i];
    const float x_scale = blobs.x_scale[i];
    const float y_scale = blobs.y_scale[i];

    const float rx = static_cast<float>(static_cast<double>(radius) * 0.7071 / x_scale);
    const float ry = static_cast<float>(static_cast<double>(radius) * 0.7071 / y_scale);
    int strength = 31;
    if (screen & 1) strength = static_cast<int>(std::sin(i * 100 + frame * 0.05) * 15.0 + 15.0);
    const float k = static_cast<float>(2000.0 / (static_cast<double>(radius) * radius));

    const int x0 = clamp_to_grid(static_cast<double>(x) - rx + 1, field_width - 1);
    const int x1 = clamp_to_grid(static_cast<double>(x) + rx, field_width - 1);
    const int y0 = clamp_to_grid(static_cast<double>(y) - ry + 1, field_height - 1);
    const int y1 = clamp_to_grid(static_cast<double>(y) + ry, field_height - 1);
    if (strength == 0) continue;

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

}  // namespace wj
