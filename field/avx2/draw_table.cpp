/*
 * Fills the per-blob arrays that the later stages read. Box, running-sum starts and steps, and k
 * are worked out four blobs at a time from the global blob arrays; strength follows one blob at a
 * time, and the slots past the drawn blobs are emptied last.
 */
#include "field/avx2/draw_table.h"

#include "field/avx2/accumulate_avx2.h"

#if defined(WJ_ACCUMULATE_AVX2)

#include <immintrin.h>

#include "field/accumulate.h"
#include "field/blobs.h"
#include "field/cpu_features.h"

namespace wj {

// Correctly rounded division, conversion between float and double and truncation toward zero give
// the same results in a vector as one value at a time, so each lane holds exactly what
// prepare_blob_draws works out for its blob.
WJ_AVX2 void prepare_draw_table(int screen, std::int16_t frame, DrawTable& table) {
  const int drawn = drawn_blob_count(screen);
  const __m256d one = _mm256_set1_pd(1.0);
  // Truncated toward zero, then held to 0..last.
  const auto clamp_to_grid = [](__m256d value, int last) WJ_AVX2 {
    return _mm_min_epi32(_mm_max_epi32(_mm256_cvttpd_epi32(value), _mm_setzero_si128()), _mm_set1_epi32(last));
  };
  // With 70 drawn blobs the last step has n = 68 and writes indices 68..71, still within the 72
  // slots.
  for (std::size_t n = 0; n < static_cast<std::size_t>(drawn); n += 4) {
    const std::size_t slot = n + 1;  // blobs live in slots 1..
    const __m256d radius = _mm256_cvtps_pd(_mm_loadu_ps(&blobs.radius[slot]));
    const __m256d x = _mm256_cvtps_pd(_mm_loadu_ps(&blobs.x[slot]));
    const __m256d y = _mm256_cvtps_pd(_mm_loadu_ps(&blobs.y[slot]));
    const __m128 x_scale = _mm_loadu_ps(&blobs.x_scale[slot]), y_scale = _mm_loadu_ps(&blobs.y_scale[slot]);
    const __m256d xs = _mm256_cvtps_pd(x_scale), ys = _mm256_cvtps_pd(y_scale);

    const __m256d scaled = _mm256_mul_pd(radius, _mm256_set1_pd(0.7071));
    // Narrowing to float and widening again is a rounding the result depends on; without it a box
    // edge could land one cell off.
    const __m256d rx = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_div_pd(scaled, xs)));
    const __m256d ry = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_div_pd(scaled, ys)));
    const __m128i x0 = clamp_to_grid(_mm256_add_pd(_mm256_sub_pd(x, rx), one), field_width - 1);
    const __m128i x1 = clamp_to_grid(_mm256_add_pd(x, rx), field_width - 1);
    const __m128i y0 = clamp_to_grid(_mm256_add_pd(_mm256_sub_pd(y, ry), one), field_height - 1);
    const __m128i y1 = clamp_to_grid(_mm256_add_pd(y, ry), field_height - 1);

    _mm_store_si128(reinterpret_cast<__m128i*>(&table.x0[n]), x0);
    _mm_store_si128(reinterpret_cast<__m128i*>(&table.y0[n]), y0);
    _mm_store_si128(reinterpret_cast<__m128i*>(&table.width[n]), _mm_sub_epi32(_mm_add_epi32(x1, _mm_set1_epi32(1)), x0));
    _mm_store_si128(reinterpret_cast<__m128i*>(&table.rows[n]), _mm_sub_epi32(_mm_add_epi32(y1, _mm_set1_epi32(1)), y0));
    // One step before the first column, since a running sum adds its step before it is used: x0 =
    // 10 and x = 12.5 start at -3.5 * xs, and the first column gets -2.5 * xs.
    _mm_store_ps(&table.dx_start[n],
                 _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_sub_pd(_mm256_sub_pd(_mm256_cvtepi32_pd(x0), x), one), xs)));
    _mm_store_ps(&table.dy_start[n],
                 _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_sub_pd(_mm256_sub_pd(_mm256_cvtepi32_pd(y0), y), one), ys)));
    _mm_store_ps(&table.x_scale[n], x_scale);
    _mm_store_ps(&table.y_scale[n], y_scale);
    // At 0.7071 * radius from the centre, where the box ends, the index is 0.49999 * 2000 =
    // 999.98, just below falloff_edge.
    _mm_store_ps(&table.k[n], _mm256_cvtpd_ps(_mm256_div_pd(_mm256_set1_pd(2000.0), _mm256_mul_pd(radius, radius))));
  }
  for (std::size_t n = 0; n < static_cast<std::size_t>(drawn); ++n) {
    table.strength[n] = blob_strength(screen, static_cast<int>(n) + 1, frame);
  }
  // Has to follow the vector loop, whose last step also writes lanes past `drawn`; it also clears
  // boxes left by a pass that drew more blobs.
  for (std::size_t n = static_cast<std::size_t>(drawn); n < draw_slots; ++n) table.width[n] = table.rows[n] = 0;
  table.count = drawn;
}

}  // namespace wj

#endif
