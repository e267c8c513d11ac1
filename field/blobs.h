#pragma once
// The blob table and its motion.
//
// Seven parallel arrays of 32-bit floats; blob k (1..blob_count) lives in slot k, slot 0 is unused.
// Positions and speeds are in accum buffer cells: x a column, y a row growing downward.
// The formulas are evaluated in extended precision and only the stored values are rounded to float.
#include <array>

namespace wj {

inline constexpr int blob_slots = 399;

struct BlobTable {
  std::array<float, blob_slots> radius;  // 5..18.86, or 15..38.76 when enlarged
  std::array<float, blob_slots> x;       // centre column; never wrapped or clamped
  std::array<float, blob_slots> y;       // centre row
  std::array<float, blob_slots> y_velocity;  // 2/3..299/300 cells per pass
  std::array<float, blob_slots> x_velocity;  // -0.1..0.098 cells per pass
  std::array<float, blob_slots> x_scale;     // 400/499..499/400, fixed for the run
  std::array<float, blob_slots> y_scale;     // 400/499..499/400, fixed for the run
};

extern BlobTable blobs;  // zero when the program starts

// Fills slots 1..blob_count in ascending order, ten percent draws each.
void create_blobs();

// Rebirth and motion of slots 1..blob_count; screen bit 4 enlarges reborn blobs.
void update_blobs(int screen);

}  // namespace wj
