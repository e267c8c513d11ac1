#pragma once
// The per-blob values of one accumulation pass and the falloff entries it reads, shared by its code
// paths.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "field/falloff.h"

namespace wj {

// What the cell loop of one blob needs. With dx and dy the running sums of x_scale and y_scale from
// dx_start and dy_start (one step before the box's first column and first row), a cell's falloff
// index is J = trunc((dx * dx + dy * dy) * k), worked out in double precision from the float dx and
// the float dy * dy, and a cell with J below falloff_edge gains (entry J * strength) >> 7.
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

// A drawn blob's strength: 31, or on a pulsing screen (bit 1) sin(slot * 100 + frame * 0.05) * 15
// + 15 truncated toward zero, 0..30. A blob of strength 0 adds nothing.
inline int blob_strength(int screen, int slot, std::int16_t frame) {
  if (!(screen & 1)) return 31;
  return static_cast<int>(std::sin(slot * 100 + frame * 0.05) * 15.0 + 15.0);
}

// The drawn blobs of a pass on `screen` that add anything (strength above 0), in slot order.
// Fills draws[0 .. n - 1] and returns n; draws must hold blob_count entries.
int prepare_blob_draws(int screen, std::int16_t frame, BlobDraw* draws);

// The falloff index where a blob's ellipse ends: a cell at J of 1000 or more gains nothing, so only
// entries 0..999 of the table are ever read.
inline constexpr int falloff_edge = 1000;

// Falloff entries 0..999, then a 0 at 1000, where every position of 1000 or more lands.
using FalloffEntries = std::array<std::int16_t, falloff_edge + 1>;

inline FalloffEntries copy_falloff_entries(const FalloffTable& falloff) {
  FalloffEntries entries;
  std::copy_n(falloff.begin(), falloff_edge, entries.begin());
  entries[falloff_edge] = 0;
  return entries;
}

// Adds one blob into the accum buffer, one cell at a time: the form for any processor.
void draw_blob_portable(const BlobDraw& b, const FalloffEntries& entries, std::uint16_t* accum);

}  // namespace wj
