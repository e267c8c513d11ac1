#pragma once
// Stage 3 of the fast accumulation (the map is in accumulate_avx2.cpp): the running sums of dx and
// dy of every drawn blob, added up eight blobs side by side and laid out for the row kernels.
//
// dx restarts from the box's left edge on every row, so its running sum, and all that a cell takes
// from it, is the same on every row of a blob: it is worked out once per blob, dy once per row.
//
//   column c of blob b, at column_index(b) + c: for the plain profile dx2_k = dx * dx * k (float),
//     for a table the exact square dx2 = dx * dx (double); each followed by padding columns that
//     lie past the falloff edge for any row, so that the cells past the box gain 0;
//   row r of blob b, at row_index(b, r): for the plain profile headroom = (1000 - eps) - dy * dy * k
//     (plain_profile.h), for a table dy2 = dy * dy; the rows of eight blobs lie side by side, so
//     the rows of one blob are blobs_side_by_side apart;
//   for the plain profile also dx before columns 0, 8, 16, ... and dy before rows 0, 8, 16, ...,
//     from which a cell worked out again exactly takes its running sums up again (near_cells.h).
#include <array>
#include <cstddef>

#include "field/avx2/draw_table.h"
#include "field/sizes.h"

namespace wj {

// Where a pass's cells take their entries from: the plain profile's formula, or the table.
enum class EntrySource { plain_profile, table };

inline constexpr int column_stride = field_width + 3 * cells_per_group;  // a blob's columns and padding
inline constexpr int column_groups = (column_stride + cells_per_group - 1) / cells_per_group;
inline constexpr int row_stride = field_height + blobs_side_by_side;  // rows are added up eight at a time
inline constexpr int row_groups = (row_stride + cells_per_group - 1) / cells_per_group;

struct RunningSums {
  alignas(32) std::array<float, draw_slots * column_stride> dx2_k;
  alignas(32) std::array<double, draw_slots * column_stride> dx2;
  alignas(32) std::array<float, draw_slots * column_groups> dx_before;
  alignas(32) std::array<float, draw_slots * row_groups> dy_before;
  alignas(32) std::array<float, draw_slots * row_stride> dy2, headroom;
};

inline std::size_t column_index(int b) { return static_cast<std::size_t>(b) * column_stride; }

// Of the eight blobs side by side that b is one of, the eight values of row r or group g.
inline std::size_t side_by_side_index(int b, int stride, int r) {
  return static_cast<std::size_t>((b / blobs_side_by_side * stride + r) * blobs_side_by_side + b % blobs_side_by_side);
}
inline std::size_t row_index(int b, int r) { return side_by_side_index(b, row_stride, r); }
inline std::size_t row_group_index(int b, int g) { return side_by_side_index(b, row_groups, g); }
inline std::size_t column_group_index(int b, int g) { return side_by_side_index(b, column_groups, g); }

// The sums of every blob of `blobs` that its cells' entries need when they come from `source`.
void add_up_running_sums(const DrawTable& blobs, EntrySource source, RunningSums& sums);

}  // namespace wj
