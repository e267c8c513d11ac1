#pragma once
// The plain profile (screens 0 and 1), worked out per cell in single precision instead of read from
// the falloff table; used by the profile check, the row kernels and the near-cell correction.
//
// Its entry at J is floor(51 u^2 / 25000) with u = 1000 - J, which (u * s)^2 in single precision
// gives exactly for every u from 0 to 1000 with the constant s below. The row kernels work out a
// cell's u lowered by eps as headroom - dx2_k: the row's part headroom = (1000 - eps) - dy * dy * k
// and the column's part dx2_k = dx * dx * k, each worked out once per blob (running_sums.h).
//
// Wherever the exact u is above -1, every value on the way is below 1024 in magnitude, so each of
// the four float roundings is off by at most 2^-15, and the float square dx * dx by at most 2^-24 of
// itself, 2^-14 once multiplied by k: the result lies within 6 * 2^-15 (1.9e-4, less than eps) of
// u - eps, so below the exact u and at most 2 * eps below it. Where the distance up to its next
// whole number is more than 2 * eps, the exact u therefore lies between the same two whole numbers
// and rounds up to the same one. Each row keeps the least such distance; a row with any cell within
// 2 * eps of a whole number (about one row in 140) has those cells worked out again exactly
// (near_cells.h).
#include <immintrin.h>

#include <bit>
#include <cstdint>

#include "field/cpu_features.h"

namespace wj {

inline constexpr float plain_scale = 0.0451663695f;  // s: three float steps above sqrt(51 / 25000)

inline constexpr float u_lowering = 1.0f / 4096;             // eps
inline constexpr float lowered_edge = 1000.0f - u_lowering;  // 999.999755859375, exact in a float
static_assert(lowered_edge + u_lowering == 1000.0f && 1000.0f - lowered_edge == u_lowering);
inline constexpr float near_whole_distance = 2 * u_lowering;

// Every lowered u below -0.5 (the positions of 1000 and beyond) is held at -0.5, which rounds up to
// u = 0 and entry 0.
inline constexpr std::int32_t minus_half_bits = std::bit_cast<std::int32_t>(-0.5f);

// The plain profile's entries for u = 0..1000 in each lane.
WJ_AVX2 inline __m256i plain_entries(__m256 u) {
  const __m256 v = _mm256_mul_ps(u, _mm256_set1_ps(plain_scale));
  return _mm256_cvttps_epi32(_mm256_mul_ps(v, v));
}

// The least of two floats, as an integer minimum of their bits, which keeps it off the
// floating-point adder that every other step of a cell needs. As unsigned integers, the bits of the
// floats of one sign are in the order of their magnitudes, and the negative floats lie above all the
// others: the least of a float and -0.5 is therefore -0.5 for every float below -0.5 and the float
// itself for any other; and for floats of 0 and above it is the least float.
WJ_AVX2 inline __m256i float_bits_min(__m256 a, __m256i b) { return _mm256_min_epu32(_mm256_castps_si256(a), b); }

// The entries of a group of eight cells from their columns' dx2_k and their row's headroom.
// `closest` takes the least distance of the group's lowered u up to its whole number: the first
// group of a check starts it, the others lower it.
template <bool first_group>
WJ_AVX2 inline __m256i plain_entries_of_group(__m256 dx2_k, __m256 headroom, __m256i& closest) {
  const __m256 lowered_u =
      _mm256_castsi256_ps(float_bits_min(_mm256_sub_ps(headroom, dx2_k), _mm256_set1_epi32(minus_half_bits)));
  const __m256 u = _mm256_round_ps(lowered_u, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC);
  const __m256 distance = _mm256_sub_ps(u, lowered_u);
  closest = first_group ? _mm256_castps_si256(distance) : float_bits_min(distance, closest);
  return plain_entries(u);
}

// The lanes whose distance kept in `closest` is within 2 * eps, whose cells must be worked out
// again exactly, as a bit mask.
WJ_AVX2 inline unsigned near_lane_mask(__m256i closest) {
  return static_cast<unsigned>(_mm256_movemask_ps(
      _mm256_cmp_ps(_mm256_castsi256_ps(closest), _mm256_set1_ps(near_whole_distance), _CMP_LE_OQ)));
}

WJ_AVX2 inline bool has_near_cell(__m256i closest) { return near_lane_mask(closest) != 0; }

}  // namespace wj
