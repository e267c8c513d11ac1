#pragma once
// The program's size integers, fixed at load: the blob count and the accum buffer's grid.
#include <cstdint>

namespace wj {

inline constexpr std::int16_t blob_count = 70;     // blobs live in slots 1..blob_count
inline constexpr std::int16_t field_width = 158;   // accum buffer columns
inline constexpr std::int16_t field_height = 98;   // accum buffer rows
inline constexpr int accum_cells = field_width * field_height;

}  // namespace wj
