#pragma once
// The accumulation's AVX2 path, for x86-64 processors that have the instructions (chosen at run
// time by accumulate_blobs).
#include <array>
#include <cstdint>

#include "field/blob_draws.h"
#include "field/falloff.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define WJ_ACCUMULATE_AVX2 1

namespace wj {

bool has_avx2();

// The values of prepare_blob_draws, one array per value, for blobs taken four and eight at a time:
// index n for the blob in slot n + 1, every drawn blob including those of strength 0 (which add
// nothing). Past `count` the widths and row counts are 0.
inline constexpr int avx2_draw_slots = 72;

struct DrawTable {
  alignas(32) std::array<std::int32_t, avx2_draw_slots> x0, y0, rows, width, strength;
  alignas(32) std::array<float, avx2_draw_slots> dx_start, x_scale, dy_start, y_scale, k;
  int count = 0;

  BlobDraw draw(int n) const {
    const auto i = static_cast<std::size_t>(n);
    return {x0[i], y0[i], rows[i], width[i], dx_start[i], x_scale[i], dy_start[i], y_scale[i], k[i], strength[i]};
  }
};

// prepare_blob_draws, four blobs at a time.
void prepare_draw_table(int screen, std::int16_t frame, DrawTable& table);

// Adds the table's blobs into the cleared accum buffer.
void accumulate_avx2(const DrawTable& table, const FalloffTable& falloff, std::uint16_t* accum);

// Whether the table holds the plain profile exactly, which this path works out per cell without a
// lookup.
bool is_plain_profile_avx2(const FalloffTable& falloff);

}  // namespace wj

#endif
