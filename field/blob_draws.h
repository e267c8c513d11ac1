#pragma once
// The per-blob values of one accumulation pass, shared by its code paths.
#include <array>
#include <cstdint>

namespace wj {

// What the cell loop of one blob needs, every value as the accumulation defines it.
struct BlobDraw {
  int x0, y0;      // the box's top-left cell
  int rows, width;  // the box's size in cells
  float dx_start;  // dx before the first column's step
  float x_scale;
  float dy_start;  // dy before the first row's step
  float y_scale;
  float k;         // 2000 / radius^2
  int strength;    // 1..31
};

// The drawn blobs of a pass on `screen` that add anything (strength above 0), in slot order.
// Fills draws[0 .. n - 1] and returns n; draws must hold blob_count entries.
int prepare_blob_draws(int screen, std::int16_t frame, BlobDraw* draws);

// Falloff entries 0..999, then a 0 at 1000, where every position of 1000 or more lands.
using FalloffEntries = std::array<std::int16_t, 1001>;

// Adds one blob into the accum buffer, one cell at a time: the form for any processor.
void draw_blob_portable(const BlobDraw& b, const FalloffEntries& entries, std::uint16_t* accum);

}  // namespace wj
