#pragma once
// Stage 1 of the fast accumulation (the map is in accumulate_avx2.cpp): the per-blob values of a
// pass, one array per value, for blobs taken four and eight at a time.
//
// Index n holds the blob of slot n + 1. Every drawn blob has an index, those of strength 0 included
// (they add nothing); past `count` the widths and row counts are 0, so that the slots up to the
// next multiple of eight draw nothing.
#include <array>
#include <cstdint>

#include "field/blob_draws.h"
#include "field/sizes.h"

namespace wj {

// A 256-bit vector holds eight 32-bit values: the fast path works on eight cells of a row (a
// group) or on eight blobs side by side.
inline constexpr int cells_per_group = 8;
inline constexpr int blobs_side_by_side = 8;

inline constexpr int draw_slots = 72;  // the blobs, rounded up to whole sets of eight
static_assert(draw_slots == (blob_count + blobs_side_by_side - 1) / blobs_side_by_side * blobs_side_by_side);

struct DrawTable {
  alignas(32) std::array<std::int32_t, draw_slots> x0, y0, rows, width, strength;
  alignas(32) std::array<float, draw_slots> dx_start, x_scale, dy_start, y_scale, k;
  int count = 0;  // the drawn blobs: 70, or 14 on screens 4..7

  BlobDraw draw(int n) const {
    const auto i = static_cast<std::size_t>(n);
    return {x0[i], y0[i], rows[i], width[i], dx_start[i], x_scale[i], dy_start[i], y_scale[i], k[i], strength[i]};
  }
};

// The values of prepare_blob_draws for every drawn blob, four blobs at a time with the same
// double-precision operations in the same order.
void prepare_draw_table(int screen, std::int16_t frame, DrawTable& table);

}  // namespace wj
