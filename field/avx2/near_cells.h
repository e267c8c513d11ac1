#pragma once
// Stage 6 of the fast accumulation (the map is in accumulate_avx2.cpp), inside the row kernels: in a
// row of the plain profile whose nearness check found a cell within 2 * eps of a whole number
// (plain_profile.h), those cells, and only they, are worked out again exactly, in double precision;
// every other cell's entry is already the exact one. About one row in 140 has such a cell.
//
// A cell worked out again takes its running sums up again from the values kept before its group of
// eight columns and eight rows (running_sums.h), with the same float additions.
#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

#include "field/avx2/blob_columns.h"
#include "field/avx2/draw_table.h"
#include "field/avx2/plain_profile.h"
#include "field/avx2/running_sums.h"
#include "field/blob_draws.h"
#include "field/cpu_features.h"

namespace wj {

// One cell's plain-profile entry from its float dx and dy * dy: J = trunc((dx * dx + dy2) * k) in
// double precision, capped at falloff_edge, and the entry of u = 1000 - J with the same float
// arithmetic as plain_entries.
inline std::int32_t exact_plain_entry(float dx, float dy2, float k) {
  const double position = std::min((static_cast<double>(dx) * dx + dy2) * k, static_cast<double>(falloff_edge));
  const float v = static_cast<float>(falloff_edge - static_cast<int>(position)) * plain_scale;
  return static_cast<std::int32_t>(v * v);
}

// The running sum `start` + `step` + ... after n + 1 steps, n below 8: always eight additions, so
// that the loop's end is never mispredicted.
inline float retake_running_sum(float start, float step, int n) {
  float after[cells_per_group];
  for (float& next : after) next = start = start + step;
  return after[n];
}

// dy * dy of row r of blob b.
inline float dy2_of_row(const DrawTable& d, const RunningSums& sums, int b, int r) {
  const auto i = static_cast<std::size_t>(b);
  const float dy = retake_running_sum(sums.dy_before[row_group_index(b, r / cells_per_group)], d.y_scale[i],
                                      r % cells_per_group);
  return dy * dy;
}

// One vector of entries from its columns' dx2_k and its row's headroom, with those of its cells
// within 2 * eps of a whole number worked out again exactly; only the lanes in `lane_mask` count.
// `cell_of(lane)` gives the lane's column and its row's dy * dy.
template <typename CellOf>
WJ_AVX2 inline void correct_vector(const DrawTable& d, const RunningSums& sums, int b, __m256 dx2_k, __m256 headroom,
                                   unsigned lane_mask, CellOf cell_of, std::int32_t* entries) {
  const auto i = static_cast<std::size_t>(b);
  __m256i closest;
  _mm256_store_si256(reinterpret_cast<__m256i*>(entries), plain_entries_of_group<true>(dx2_k, headroom, closest));
  for (unsigned near = lane_mask & near_lane_mask(closest); near != 0; near &= near - 1) {
    const int lane = std::countr_zero(near);
    const auto [column, dy2] = cell_of(lane);
    const float dx = retake_running_sum(sums.dx_before[column_group_index(b, column / cells_per_group)], d.x_scale[i],
                                        column % cells_per_group);
    entries[lane] = exact_plain_entry(dx, dy2, d.k[i]);
  }
}

// The cells of vector g of a row whose dy * dy is dy2, as correct_vector takes them.
template <int groups>
auto cells_of_row(int g, float dy2) {
  return [g, dy2](int lane) { return std::pair{column_of<groups>(g, lane), dy2}; };
}

// A row's entries, eight to a vector as the row kernel holds them, corrected; row_offset is the
// row's place among the running sums' rows. Of the four cells after the groups only the lower half
// counts.
template <int groups, bool half>
__attribute__((noinline)) WJ_AVX2 void correct_near_cells(const DrawTable& d, const RunningSums& sums,
                                                          const PlainProfileBlob<groups, half>& blob, int b,
                                                          int row_offset, std::int32_t* entries) {
  const __m256 headroom = _mm256_broadcast_ss(blob.headroom + row_offset);
  const float dy2 = dy2_of_row(d, sums, b, row_offset / blobs_side_by_side);
  for (int g = 0; g < blob.vectors; ++g) {
    const unsigned lane_mask = g == groups ? lower_four_lanes : all_lanes;
    correct_vector(d, sums, b, blob.dx2_k[g], headroom, lane_mask, cells_of_row<groups>(g, dy2),
                   entries + g * cells_per_group);
  }
}

// The same for two rows drawn together: the first row's groups, the second row's, and then the four
// cells after the groups of both rows in one vector, the first row's in the lower half.
template <int groups>
__attribute__((noinline)) WJ_AVX2 void correct_near_cells_of_pair(const DrawTable& d, const RunningSums& sums,
                                                                  const PlainProfileBlob<groups, true>& blob, int b,
                                                                  int row_offset, std::int32_t* entries) {
  const __m256 headroom = _mm256_broadcast_ss(blob.headroom + row_offset);
  const __m256 next_headroom = _mm256_broadcast_ss(blob.headroom + row_offset + blobs_side_by_side);
  const int r = row_offset / blobs_side_by_side;
  const float dy2 = dy2_of_row(d, sums, b, r), next_dy2 = dy2_of_row(d, sums, b, r + 1);
  for (int g = 0; g < groups; ++g) {
    correct_vector(d, sums, b, blob.dx2_k[g], headroom, all_lanes, cells_of_row<groups>(g, dy2),
                   entries + g * cells_per_group);
    correct_vector(d, sums, b, blob.dx2_k[g], next_headroom, all_lanes, cells_of_row<groups>(g, next_dy2),
                   entries + (groups + g) * cells_per_group);
  }
  const auto tail_cell = [dy2, next_dy2](int lane) {
    return std::pair{groups * cells_per_group + lane % 4, lane < 4 ? dy2 : next_dy2};
  };
  correct_vector(d, sums, b, blob.dx2_k[groups], _mm256_blend_ps(headroom, next_headroom, upper_four_lanes), all_lanes,
                 tail_cell, entries + 2 * groups * cells_per_group);
}

}  // namespace wj
