#include "field/avx2/running_sums.h"

#include "field/avx2/accumulate_avx2.h"

#if defined(WJ_ACCUMULATE_AVX2)

#include <immintrin.h>

#include <algorithm>

#include "field/avx2/plain_profile.h"
#include "field/cpu_features.h"

namespace wj {
namespace {

// What the padding columns take for dx * dx (* k): so large that every cell there lies past the
// falloff edge, whatever its row and its blob's k.
constexpr float padding_square = 1e30f;

// Eight vectors of eight turned about their diagonal: lane j of vector i goes to lane i of vector j.
WJ_AVX2 inline void transpose(__m256 v[8]) {
  const __m256 t0 = _mm256_unpacklo_ps(v[0], v[1]), t1 = _mm256_unpackhi_ps(v[0], v[1]);
  const __m256 t2 = _mm256_unpacklo_ps(v[2], v[3]), t3 = _mm256_unpackhi_ps(v[2], v[3]);
  const __m256 t4 = _mm256_unpacklo_ps(v[4], v[5]), t5 = _mm256_unpackhi_ps(v[4], v[5]);
  const __m256 t6 = _mm256_unpacklo_ps(v[6], v[7]), t7 = _mm256_unpackhi_ps(v[6], v[7]);
  constexpr int low_pairs = _MM_SHUFFLE(1, 0, 1, 0), high_pairs = _MM_SHUFFLE(3, 2, 3, 2);
  const __m256 u0 = _mm256_shuffle_ps(t0, t2, low_pairs), u1 = _mm256_shuffle_ps(t0, t2, high_pairs);
  const __m256 u2 = _mm256_shuffle_ps(t1, t3, low_pairs), u3 = _mm256_shuffle_ps(t1, t3, high_pairs);
  const __m256 u4 = _mm256_shuffle_ps(t4, t6, low_pairs), u5 = _mm256_shuffle_ps(t4, t6, high_pairs);
  const __m256 u6 = _mm256_shuffle_ps(t5, t7, low_pairs), u7 = _mm256_shuffle_ps(t5, t7, high_pairs);
  constexpr int low_halves = 0x20, high_halves = 0x31;  // the low or the high 128 bits of both
  v[0] = _mm256_permute2f128_ps(u0, u4, low_halves);
  v[1] = _mm256_permute2f128_ps(u1, u5, low_halves);
  v[2] = _mm256_permute2f128_ps(u2, u6, low_halves);
  v[3] = _mm256_permute2f128_ps(u3, u7, low_halves);
  v[4] = _mm256_permute2f128_ps(u0, u4, high_halves);
  v[5] = _mm256_permute2f128_ps(u1, u5, high_halves);
  v[6] = _mm256_permute2f128_ps(u2, u6, high_halves);
  v[7] = _mm256_permute2f128_ps(u3, u7, high_halves);
}

// The running sums of blobs first .. first + 7, each step one float addition rounded to float, in
// chains side by side: the columns' chain and the rows' chain in the same loop, so that neither
// waits on its own additions. Eight columns at a time are turned so that each blob's eight lie in
// one vector; the rows stay side by side. The plain profile takes the scaled squares, squared and
// scaled before the turn, and dx before every eighth column; a table the exact squares.
template <EntrySource source>
__attribute__((always_inline)) WJ_AVX2 inline void add_up_eight_blobs(const DrawTable& d, int first, RunningSums& sums) {
  const auto lane0 = static_cast<std::size_t>(first);
  int columns = 0, rows = 0;
  for (std::size_t i = lane0; i < lane0 + blobs_side_by_side; ++i) {
    columns = std::max(columns, d.width[i]);
    rows = std::max(rows, d.rows[i]);
  }
  __m256 dx = _mm256_load_ps(&d.dx_start[lane0]), dy = _mm256_load_ps(&d.dy_start[lane0]);
  const __m256 x_step = _mm256_load_ps(&d.x_scale[lane0]), y_step = _mm256_load_ps(&d.y_scale[lane0]);
  const __m256 k = _mm256_load_ps(&d.k[lane0]);
  for (int s = 0; s < std::max(columns, rows); s += cells_per_group) {
    if (s < columns) {
      __m256 column[cells_per_group];  // column s + j of the eight blobs in vector j
      if constexpr (source == EntrySource::plain_profile) {
        _mm256_store_ps(&sums.dx_before[column_group_index(first, s / cells_per_group)], dx);
        for (auto& v : column) {
          dx = _mm256_add_ps(dx, x_step);
          v = _mm256_mul_ps(_mm256_mul_ps(dx, dx), k);
        }
      } else {
        for (auto& v : column) v = dx = _mm256_add_ps(dx, x_step);
      }
      transpose(column);  // now blob first + i's columns s .. s + 7 in vector i
      for (int i = 0; i < blobs_side_by_side; ++i) {
        const std::size_t to = column_index(first + i) + static_cast<std::size_t>(s);
        if constexpr (source == EntrySource::plain_profile) {
          _mm256_storeu_ps(&sums.dx2_k[to], column[i]);
        } else {
          const __m256d lo = _mm256_cvtps_pd(_mm256_castps256_ps128(column[i]));
          const __m256d hi = _mm256_cvtps_pd(_mm256_extractf128_ps(column[i], 1));
          _mm256_storeu_pd(&sums.dx2[to], _mm256_mul_pd(lo, lo));
          _mm256_storeu_pd(&sums.dx2[to + 4], _mm256_mul_pd(hi, hi));
        }
      }
    }
    if (s < rows) {
      if constexpr (source == EntrySource::plain_profile) {
        _mm256_store_ps(&sums.dy_before[row_group_index(first, s / cells_per_group)], dy);
      }
      for (int r = s; r < s + cells_per_group; ++r) {
        dy = _mm256_add_ps(dy, y_step);
        const __m256 square = _mm256_mul_ps(dy, dy);
        if constexpr (source == EntrySource::plain_profile) {
          _mm256_store_ps(&sums.headroom[row_index(first, r)],
                          _mm256_sub_ps(_mm256_set1_ps(lowered_edge), _mm256_mul_ps(square, k)));
        } else {
          _mm256_store_ps(&sums.dy2[row_index(first, r)], square);
        }
      }
    }
  }
  for (int i = 0; i < blobs_side_by_side; ++i) {
    const std::size_t padding = column_index(first + i) + static_cast<std::size_t>(d.width[lane0 + static_cast<std::size_t>(i)]);
    if constexpr (source == EntrySource::plain_profile) {
      _mm256_storeu_ps(&sums.dx2_k[padding], _mm256_set1_ps(padding_square));
    } else {
      _mm256_storeu_pd(&sums.dx2[padding], _mm256_set1_pd(padding_square));
      _mm256_storeu_pd(&sums.dx2[padding + 4], _mm256_set1_pd(padding_square));
    }
  }
}

template <EntrySource source>
WJ_AVX2 void add_up_all_blobs(const DrawTable& blobs, RunningSums& sums) {
  for (int first = 0; first < blobs.count; first += blobs_side_by_side) add_up_eight_blobs<source>(blobs, first, sums);
}

}  // namespace

void add_up_running_sums(const DrawTable& blobs, EntrySource source, RunningSums& sums) {
  if (source == EntrySource::plain_profile) {
    add_up_all_blobs<EntrySource::plain_profile>(blobs, sums);
  } else {
    add_up_all_blobs<EntrySource::table>(blobs, sums);
  }
}

}  // namespace wj

#endif
