/*
 * Decides whether the falloff table can be computed instead of read, by running the row kernels'
 * own plain_entries over every index below falloff_edge, and remembers the verdict with a copy of
 * the entries it rests on.
 */
#include "field/avx2/profile_check.h"

#include "field/avx2/accumulate_avx2.h"

#if defined(WJ_ACCUMULATE_AVX2)

#include <algorithm>
#include <cstring>

#include "field/avx2/draw_table.h"
#include "field/avx2/plain_profile.h"
#include "field/blob_draws.h"

namespace wj {

WJ_AVX2 bool holds_plain_profile(const FalloffTable& falloff) {
  bool plain = true;
  for (int j = 0; j < falloff_edge; j += cells_per_group) {
    alignas(32) std::int32_t entries[cells_per_group];
    const __m256 index = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(j)), _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256 u = _mm256_sub_ps(_mm256_set1_ps(static_cast<float>(falloff_edge)), index);
    _mm256_store_si256(reinterpret_cast<__m256i*>(entries), plain_entries(u));
    // For j = 0 and i = 0, u is 1000 and the entry must be 51 * 1000000 / 25000 = 2040.
    for (int i = 0; i < cells_per_group; ++i) plain = plain && entries[i] == falloff[static_cast<std::size_t>(j + i)];
  }
  return plain;
}

WJ_AVX2 bool check_plain_profile(const FalloffTable& falloff, ProfileCheck& last) {
  // `known` keeps the zeroed initial copy from matching an all-zero table before any verdict
  // exists.
  if (last.known && std::memcmp(falloff.data(), last.checked.data(), falloff_edge * sizeof(std::int16_t)) == 0) {
    return last.plain;
  }
  last.plain = holds_plain_profile(falloff);
  std::copy_n(falloff.begin(), falloff_edge, last.checked.begin());
  last.known = true;
  return last.plain;
}

}  // namespace wj

#endif
