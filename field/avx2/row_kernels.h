#pragma once
// Stage 5 of the fast accumulation (the map is in accumulate_avx2.cpp): the row kernels, one per
// width class and entry source, which draw every blob of their class row by row, eight cells to a
// vector. Header-only: accumulate_avx2.cpp alone includes it, so that everything here is inlined
// into the kernels.
//
// In a kernel the number of vectors per row is fixed, so its loops are predictable. A row's vectors
// may run past the box's right edge into the padding columns, which add 0 (running_sums.h). Only the
// accum buffer's last row can have vectors that would run past its end; such a row is drawn through
// a copy. Boxes with four cells after their groups are drawn two rows at a time for the plain
// profile, the two rows' last four cells in one vector, with one nearness check for both rows.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "field/avx2/blob_columns.h"
#include "field/avx2/draw_table.h"
#include "field/avx2/near_cells.h"
#include "field/avx2/plain_profile.h"
#include "field/avx2/running_sums.h"
#include "field/blob_draws.h"
#include "field/cpu_features.h"
#include "field/sizes.h"

namespace wj {

// A row of `groups` groups and, with `half`, four cells more, with the blob's strength as 16-bit
// strength * strength_factor, at row_offset among the running sums' rows (blobs_side_by_side * r
// for row r).
template <int groups, bool half>
WJ_AVX2 inline void draw_plain_row(const DrawTable& d, const RunningSums& sums,
                                   const PlainProfileBlob<groups, half>& blob, int b, int row_offset, __m256i strength,
                                   const FalloffEntries& unread, std::uint16_t* cells);
template <int groups>
WJ_AVX2 inline void draw_plain_row_pair(const DrawTable& d, const RunningSums& sums,
                                        const PlainProfileBlob<groups, true>& blob, int b, int row_offset,
                                        __m256i strength, std::uint16_t* cells);
template <int groups, bool half>
WJ_AVX2 inline void draw_table_row(const DrawTable& d, const RunningSums& sums, const TableBlob& blob, int b,
                                   int row_offset, __m256i strength, const FalloffEntries& entries,
                                   std::uint16_t* cells);

// The contribution (entry * strength) >> 7 is the high half of the 16-bit product of the entry
// (0..2047) and strength * 512: entry * strength * 512 is below 2^32, and the shift by 16 is then
// the shift by 7.
inline constexpr int strength_factor = 1 << (16 - 7);

// Every blob in `members`, each with a box at most `groups` groups (and, with `half`, four cells)
// wide.
template <int groups, bool half, EntrySource source>
WJ_AVX2 void draw_blobs(const DrawTable& d, const RunningSums& sums, const int* members, int count,
                        const FalloffEntries& entries, std::uint16_t* accum) {
  // The cells that a row's vectors cover.
  constexpr int row_span = groups * cells_per_group + (half ? cells_per_group / 2 : 0);
  constexpr auto draw_row = [] {
    if constexpr (source == EntrySource::plain_profile) {
      return draw_plain_row<groups, half>;
    } else {
      return draw_table_row<groups, half>;
    }
  }();
  for (int n = 0; n < count; ++n) {
    const int b = members[n];
    const auto i = static_cast<std::size_t>(b);
    const __m256i strength = _mm256_set1_epi16(static_cast<short>(d.strength[i] * strength_factor));
    const auto blob = load_blob_columns<groups, half, source>(sums, b);
    const int rows = d.rows[i];
    const bool last_row_spills = d.y0[i] + rows == field_height && d.x0[i] + row_span > field_width;
    const int whole_rows = last_row_spills ? rows - 1 : rows;
    const int end_offset = blobs_side_by_side * whole_rows;
    std::uint16_t* cells = accum + d.y0[i] * field_width + d.x0[i];
    int row_offset = 0;
    if constexpr (half && source == EntrySource::plain_profile) {
      constexpr int pair_step = 2 * blobs_side_by_side;
      for (; row_offset + blobs_side_by_side < end_offset; row_offset += pair_step, cells += 2 * field_width) {
        draw_plain_row_pair<groups>(d, sums, blob, b, row_offset, strength, cells);
      }
    }
    for (; row_offset < end_offset; row_offset += blobs_side_by_side, cells += field_width) {
      draw_row(d, sums, blob, b, row_offset, strength, entries, cells);
    }
    if (last_row_spills) {
      alignas(16) std::uint16_t copy[field_width + cells_per_group];
      const auto width = static_cast<std::size_t>(accum + accum_cells - cells);
      std::memcpy(copy, cells, sizeof(std::uint16_t) * width);
      draw_row(d, sums, blob, b, end_offset, strength, entries, copy);
      std::memcpy(cells, copy, sizeof(std::uint16_t) * width);
    }
  }
}

// --- Entries to cells ---

// The two ways a row's entries come, and how each becomes 16-bit entries in cell order: the plain
// profile's as 32-bit integers, eight to a vector, each pair of groups crossed (blob_columns.h); a
// table's as 16-bit integers, eight to a 128-bit vector.
struct PlainProfileEntries {
  using Group = __m256i;
  WJ_AVX2 static __m256i pair_in_order(Group a, Group b) { return _mm256_packus_epi32(a, b); }
  WJ_AVX2 static __m128i group_in_order(Group a) {
    return _mm_packus_epi32(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1));
  }
};

struct TableEntries {
  using Group = __m128i;
  WJ_AVX2 static __m256i pair_in_order(Group a, Group b) { return _mm256_set_m128i(b, a); }
  WJ_AVX2 static __m128i group_in_order(Group a) { return a; }
};

WJ_AVX2 inline __m256i contributions_of_16(__m256i entries, __m256i strength) {
  return _mm256_mulhi_epu16(entries, strength);
}

WJ_AVX2 inline __m128i contributions_of_8(__m128i entries, __m256i strength) {
  return _mm_mulhi_epu16(entries, _mm256_castsi256_si128(strength));
}

// Adds a row's contributions to its cells: pairs of groups as 16 cells, a group left over as 8, and
// with `half` the four cells after the groups.
template <int groups, bool half, typename Entries>
WJ_AVX2 inline void add_row(const typename Entries::Group* e, __m256i strength, std::uint16_t* cells) {
  int g = 0;
  for (; g + 1 < groups; g += 2) {
    auto* sixteen = reinterpret_cast<__m256i*>(cells + g * cells_per_group);
    const __m256i added = contributions_of_16(Entries::pair_in_order(e[g], e[g + 1]), strength);
    _mm256_storeu_si256(sixteen, _mm256_add_epi16(_mm256_loadu_si256(sixteen), added));
  }
  if (g < groups) {
    auto* eight = reinterpret_cast<__m128i*>(cells + g * cells_per_group);
    const __m128i added = contributions_of_8(Entries::group_in_order(e[g]), strength);
    _mm_storeu_si128(eight, _mm_add_epi16(_mm_loadu_si128(eight), added));
  }
  if constexpr (half) {
    auto* four = reinterpret_cast<__m128i*>(cells + groups * cells_per_group);
    const __m128i added = contributions_of_8(Entries::group_in_order(e[groups]), strength);
    _mm_storel_epi64(four, _mm_add_epi16(_mm_loadl_epi64(four), added));
  }
}

// --- The plain profile's rows ---

template <int groups, bool half>
WJ_AVX2 inline void draw_plain_row(const DrawTable& d, const RunningSums& sums,
                                   const PlainProfileBlob<groups, half>& blob, int b, int row_offset, __m256i strength,
                                   const FalloffEntries&, std::uint16_t* cells) {
  const __m256 headroom = _mm256_broadcast_ss(blob.headroom + row_offset);
  __m256i e[groups + 1];
  __m256i closest;
  e[0] = plain_entries_of_group<true>(blob.dx2_k[0], headroom, closest);
  for (int g = 1; g < blob.vectors; ++g) e[g] = plain_entries_of_group<false>(blob.dx2_k[g], headroom, closest);
  if (__builtin_expect(has_near_cell(closest), 0)) {
    alignas(32) std::int32_t corrected[(groups + 1) * cells_per_group];
    correct_near_cells(d, sums, blob, b, row_offset, corrected);
    for (int g = 0; g < blob.vectors; ++g) {
      e[g] = _mm256_load_si256(reinterpret_cast<const __m256i*>(corrected + g * cells_per_group));
    }
  }
  add_row<groups, half, PlainProfileEntries>(e, strength, cells);
}

// Two rows of a box `groups` groups and four cells wide. The four cells after the groups of both
// rows are worked on together, in one vector: the lower half for the first row, the upper half for
// the second, from the same four columns.
template <int groups>
WJ_AVX2 inline void draw_plain_row_pair(const DrawTable& d, const RunningSums& sums,
                                        const PlainProfileBlob<groups, true>& blob, int b, int row_offset,
                                        __m256i strength, std::uint16_t* cells) {
  std::uint16_t* next_cells = cells + field_width;
  const __m256 headroom = _mm256_broadcast_ss(blob.headroom + row_offset);
  const __m256 next_headroom = _mm256_broadcast_ss(blob.headroom + row_offset + blobs_side_by_side);
  const __m256 both_headrooms = _mm256_blend_ps(headroom, next_headroom, upper_four_lanes);
  __m256i e[groups + 1], next_e[groups + 1];
  __m256i closest;
  e[groups] = plain_entries_of_group<true>(blob.dx2_k[groups], both_headrooms, closest);
  for (int g = 0; g < groups; ++g) {
    e[g] = plain_entries_of_group<false>(blob.dx2_k[g], headroom, closest);
    next_e[g] = plain_entries_of_group<false>(blob.dx2_k[g], next_headroom, closest);
  }
  if (__builtin_expect(has_near_cell(closest), 0)) {
    alignas(32) std::int32_t corrected[(2 * groups + 1) * cells_per_group];
    correct_near_cells_of_pair(d, sums, blob, b, row_offset, corrected);
    const auto corrected_vector = [&corrected](int g) WJ_AVX2 {
      return _mm256_load_si256(reinterpret_cast<const __m256i*>(corrected + g * cells_per_group));
    };
    for (int g = 0; g < groups; ++g) {
      e[g] = corrected_vector(g);
      next_e[g] = corrected_vector(groups + g);
    }
    e[groups] = corrected_vector(2 * groups);
  }
  add_row<groups, false, PlainProfileEntries>(e, strength, cells);
  add_row<groups, false, PlainProfileEntries>(next_e, strength, next_cells);
  // The four cells of each row: the first row's in the low 64 bits, the second's in the high.
  std::uint16_t* const tail = cells + groups * cells_per_group;
  std::uint16_t* const next_tail = next_cells + groups * cells_per_group;
  const __m128 first = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(tail)));
  const __m128i both = _mm_castps_si128(_mm_loadh_pi(first, reinterpret_cast<const __m64*>(next_tail)));
  const __m128i added =
      _mm_add_epi16(both, contributions_of_8(PlainProfileEntries::group_in_order(e[groups]), strength));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(tail), added);
  _mm_storeh_pi(reinterpret_cast<__m64*>(next_tail), _mm_castsi128_ps(added));
}

// --- A table's rows ---

// Eight cells from their columns' exact squares: position = (dx2 + dy2) * k in double precision,
// capped at falloff_edge, truncated, and one table load each (a gather instruction is slower than
// that on many processors). Capping is exact because the position is never negative, so "J below
// 1000" is "position below 1000", and every capped cell reads the 0 at falloff_edge.
WJ_AVX2 inline __m128i table_entries(const double* dx2, __m256d dy2, __m256d k, const FalloffEntries& entries) {
  const __m256d cap = _mm256_set1_pd(falloff_edge);
  const __m256d low = _mm256_min_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_loadu_pd(dx2), dy2), k), cap);
  const __m256d high = _mm256_min_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_loadu_pd(dx2 + 4), dy2), k), cap);
  alignas(16) std::uint16_t j[cells_per_group];
  _mm_store_si128(reinterpret_cast<__m128i*>(j), _mm_packus_epi32(_mm256_cvttpd_epi32(low), _mm256_cvttpd_epi32(high)));
  __m128i e = _mm_cvtsi32_si128(static_cast<std::uint16_t>(entries[j[0]]));
  e = _mm_insert_epi16(e, entries[j[1]], 1);
  e = _mm_insert_epi16(e, entries[j[2]], 2);
  e = _mm_insert_epi16(e, entries[j[3]], 3);
  e = _mm_insert_epi16(e, entries[j[4]], 4);
  e = _mm_insert_epi16(e, entries[j[5]], 5);
  e = _mm_insert_epi16(e, entries[j[6]], 6);
  e = _mm_insert_epi16(e, entries[j[7]], 7);
  return e;
}

template <int groups, bool half>
WJ_AVX2 inline void draw_table_row(const DrawTable& d, const RunningSums&, const TableBlob& blob, int b,
                                   int row_offset, __m256i strength, const FalloffEntries& entries,
                                   std::uint16_t* cells) {
  const __m256d dy2 = _mm256_set1_pd(blob.dy2[row_offset]);
  const __m256d k = _mm256_set1_pd(d.k[static_cast<std::size_t>(b)]);
  __m128i e[groups + 1];
  for (int g = 0; g < groups + (half ? 1 : 0); ++g) {
    e[g] = table_entries(blob.dx2 + g * cells_per_group, dy2, k, entries);
  }
  add_row<groups, half, TableEntries>(e, strength, cells);
}

}  // namespace wj
