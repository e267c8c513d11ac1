#pragma once
// What the row kernels (row_kernels.h) and the near-cell correction (near_cells.h) hold of one blob
// while they draw its rows: its columns' values, loaded from the running sums once for all of its
// rows, and where its rows' values lie.
//
// The plain profile's entries come as 32-bit integers, eight to a vector, and the pack to 16 bits
// works within each 128-bit half. So each pair of groups of columns is held with its halves
// crossed, columns 0..3 with 8..11 in the first vector and 4..7 with 12..15 in the second, and the
// pack then leaves the 16 cells in order. The four columns after the groups, if the box has them,
// are held twice over, for two rows drawn together.
#include <immintrin.h>

#include <cstdint>

#include "field/avx2/running_sums.h"
#include "field/cpu_features.h"

namespace wj {

template <int groups, bool half>
struct PlainProfileBlob {
  static constexpr int vectors = groups + (half ? 1 : 0);
  __m256 dx2_k[vectors];  // crossed pair by pair
  const float* headroom;   // row r's at headroom[blobs_side_by_side * r]
};

// Lanes of a vector of eight as bit masks: all of them, the first row's four (the lower half) and
// the second row's four (the upper half) of a vector shared by two rows.
inline constexpr unsigned all_lanes = 0xFFu;
inline constexpr unsigned lower_four_lanes = 0x0Fu;
inline constexpr int upper_four_lanes = 0xF0;  // as a blend takes it

// Two groups in order as a crossed pair.
WJ_AVX2 inline void cross_halves(__m256& first, __m256& second) {
  constexpr int low_halves = 0x20, high_halves = 0x31;  // the low or the high 128 bits of both
  const __m256 a = first;
  first = _mm256_permute2f128_ps(a, second, low_halves);
  second = _mm256_permute2f128_ps(a, second, high_halves);
}

template <int groups, bool half>
WJ_AVX2 inline PlainProfileBlob<groups, half> load_plain_profile_blob(const RunningSums& sums, int b) {
  PlainProfileBlob<groups, half> blob;
  const float* dx2_k = sums.dx2_k.data() + column_index(b);
  for (int g = 0; g < groups; ++g) blob.dx2_k[g] = _mm256_loadu_ps(dx2_k + g * cells_per_group);
  for (int g = 0; g + 1 < groups; g += 2) cross_halves(blob.dx2_k[g], blob.dx2_k[g + 1]);
  if constexpr (half) {
    blob.dx2_k[groups] = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(dx2_k + groups * cells_per_group));
  }
  blob.headroom = &sums.headroom[row_index(b, 0)];
  return blob;
}

// The column that lane `lane` of vector g of a row holds, with each pair of groups crossed.
template <int groups>
constexpr int column_of(int g, int lane) {
  const int in_pair = g < groups - groups % 2 ? g % 2 : -1;  // 0 or 1 in a pair, -1 alone
  if (in_pair < 0) return g * cells_per_group + lane;
  const int first = (g - in_pair) * cells_per_group;
  return first + (lane < 4 ? 4 * in_pair + lane : 8 + 4 * in_pair + lane - 4);
}

// A table's blob: where its columns' and its rows' exact squares lie (row r's at
// dy2[blobs_side_by_side * r]).
struct TableBlob {
  const double* dx2;
  const float* dy2;
};

inline TableBlob load_table_blob(const RunningSums& sums, int b) {
  return {sums.dx2.data() + column_index(b), &sums.dy2[row_index(b, 0)]};
}

// What a kernel of `groups` groups (and, with `half`, four cells) holds of blob b for all its rows.
template <int groups, bool half, EntrySource source>
WJ_AVX2 inline auto load_blob_columns(const RunningSums& sums, int b) {
  if constexpr (source == EntrySource::plain_profile) {
    return load_plain_profile_blob<groups, half>(sums, b);
  } else {
    return load_table_blob(sums, b);
  }
}

}  // namespace wj
