#include "field/accumulate.h"
#include "field/accumulate_paths.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "field/blobs.h"
#include "field/sizes.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace wj {

int drawn_blob_count(int screen) { return blob_count / ((screen & 4) + 1); }

namespace {

// The float sum and product of two floats, rounded once: the same value as working them out in double
// and rounding that to float, since a double carries more than twice a float's precision (so the
// second rounding never changes the first), but without the two conversions in the chain.
inline float add_floats(float a, float b) {
#if FLT_EVAL_METHOD == 0
  return a + b;
#else
  return static_cast<float>(static_cast<double>(a) + b);
#endif
}

inline float multiply_floats(float a, float b) {
#if FLT_EVAL_METHOD == 0
  return a * b;
#else
  return static_cast<float>(static_cast<double>(a) * b);
#endif
}

int clamp_to_grid(double value, int last) {
  int v = static_cast<int>(value);  // truncation toward zero
  if (v < 0) v = 0;
  if (v > last) v = last;
  return v;
}

// Falloff entries 0..999 (each 0..2047), then 0 at entry 1000, where every position of 1000 or more
// lands.
using Entries = std::array<std::int16_t, 1008>;

// What the cell loop of one blob needs, every value as the accumulation defines it.
struct BlobDraw {
  int x0, y0, y1, width;  // the box: columns x0 .. x0 + width - 1, rows y0 .. y1
  float dy_start;         // dy before the first row's step
  float y_scale;
  double k;
  int strength;
  const double* dx2;  // dx * dx of each column of the box in double (exact), then padding
};

// The columns are taken in groups of this many; dx2 is padded with a huge value up to a whole group.
constexpr int group = 8;
constexpr double far_away = 1e30;

// The squared column offsets of all drawn blobs of a pass, one row of them per blob, each box's
// followed by padding; blobs are taken four at a time, so there are rows for a last, partial four.
constexpr int offsets_stride = field_width + group;
constexpr int offset_rows = (blob_count + 3) / 4 * 4;
thread_local std::array<double, offset_rows * offsets_stride> column_offsets;

// A cell's table position is (dx2 + dy2) * k in double precision, truncated. It is never negative,
// so "J below 1000" is the same test as "the position below 1000" before the truncation; capping the
// position at 1000 sends every cell outside the blob to the zero entry, and the loop needs no test.
// Rows whose own dy2 * k already reaches 1000 are skipped: dx2 only adds to it.
void draw_blob_portable(const BlobDraw& b, const Entries& entries, std::uint16_t* accum) {
  float dy = b.dy_start;
  for (int cy = b.y0; cy <= b.y1; ++cy) {
    dy = add_floats(dy, b.y_scale);
    const float dy2 = multiply_floats(dy, dy);
    if (static_cast<double>(dy2) * b.k >= 1000.0) continue;
    std::uint16_t* cells = accum + cy * field_width + b.x0;
    for (int c = 0; c < b.width; ++c) {
      const double position = std::min((b.dx2[c] + dy2) * b.k, 1000.0);
      const auto j = static_cast<std::int32_t>(position);
      cells[c] = static_cast<std::uint16_t>(cells[c] + ((entries[j] * b.strength) >> 7));
    }
  }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define WJ_AVX2_PATH 1

// Eight cells of a row: their positions in double precision (the same rounding as one at a time),
// the eight entries put into one vector (one load each: a gather is slower than that on many
// processors), then the product with the strength and the shift in 16 bits (an entry 0..2047 times a
// strength 0..31 stays below 65536, so the 16-bit product is exact). With `scaled` entries the table
// already holds (entry * strength) >> 7, the same for every blob of a screen that does not pulse.
template <bool scaled>
__attribute__((target("avx2"))) inline __m128i group_contributions(const double* dx2, __m256d dy2, __m256d k,
                                                                  const Entries& entries, __m128i strength) {
  const __m256d cap = _mm256_set1_pd(1000.0);
  const __m256d lo = _mm256_min_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_loadu_pd(dx2), dy2), k), cap);
  const __m256d hi = _mm256_min_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_loadu_pd(dx2 + 4), dy2), k), cap);
  // The positions as 16-bit indices (0..1000), read back one at a time to fetch their entries.
  alignas(16) std::uint16_t j[group];
  _mm_store_si128(reinterpret_cast<__m128i*>(j), _mm_packus_epi32(_mm256_cvttpd_epi32(lo), _mm256_cvttpd_epi32(hi)));
  __m128i e = _mm_cvtsi32_si128(entries[j[0]]);
  e = _mm_insert_epi16(e, entries[j[1]], 1);
  e = _mm_insert_epi16(e, entries[j[2]], 2);
  e = _mm_insert_epi16(e, entries[j[3]], 3);
  e = _mm_insert_epi16(e, entries[j[4]], 4);
  e = _mm_insert_epi16(e, entries[j[5]], 5);
  e = _mm_insert_epi16(e, entries[j[6]], 6);
  e = _mm_insert_epi16(e, entries[j[7]], 7);
  if constexpr (scaled) {
    (void)strength;
    return e;
  } else {
    return _mm_srli_epi16(_mm_mullo_epi16(e, strength), 7);
  }
}

// The same for four cells, in the low half of the result.
template <bool scaled>
__attribute__((target("avx2"))) inline __m128i half_group_contributions(const double* dx2, __m256d dy2, __m256d k,
                                                                       const Entries& entries, __m128i strength) {
  const __m256d position = _mm256_min_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_loadu_pd(dx2), dy2), k),
                                         _mm256_set1_pd(1000.0));
  alignas(16) std::uint16_t j[group];
  _mm_store_si128(reinterpret_cast<__m128i*>(j), _mm_packus_epi32(_mm256_cvttpd_epi32(position), _mm_setzero_si128()));
  __m128i e = _mm_cvtsi32_si128(entries[j[0]]);
  e = _mm_insert_epi16(e, entries[j[1]], 1);
  e = _mm_insert_epi16(e, entries[j[2]], 2);
  e = _mm_insert_epi16(e, entries[j[3]], 3);
  if constexpr (scaled) {
    (void)strength;
    return e;
  } else {
    return _mm_srli_epi16(_mm_mullo_epi16(e, strength), 7);
  }
}

// One row of a box, `groups` whole groups of eight, also past the box's right edge: the padding adds
// 0 there, and a group of four after them where that covers the box. The group count is fixed per
// blob, so it is a template argument and the loop over the groups runs a constant number of times;
// -1 stands for any count.
template <int groups, bool half, bool scaled>
__attribute__((target("avx2"))) inline void draw_row_avx2(const double* dx2, __m256d dy2, __m256d k,
                                                          const Entries& entries, __m128i strength,
                                                          std::uint16_t* cells, int any_groups) {
  const int count = groups < 0 ? any_groups : groups;
  for (int g = 0; g < count; ++g) {
    auto* at = reinterpret_cast<__m128i*>(cells + g * group);
    const __m128i add = group_contributions<scaled>(dx2 + g * group, dy2, k, entries, strength);
    _mm_storeu_si128(at, _mm_add_epi16(_mm_loadu_si128(at), add));
  }
  if constexpr (half) {
    auto* at = reinterpret_cast<__m128i*>(cells + count * group);
    const __m128i add = half_group_contributions<scaled>(dx2 + count * group, dy2, k, entries, strength);
    _mm_storel_epi64(at, _mm_add_epi16(_mm_loadl_epi64(at), add));
  }
}

// Only where a row's groups would run past the end of the accum buffer are its cells taken through a
// copy.
template <int groups, bool half, bool scaled>
__attribute__((target("avx2"))) void draw_blob_avx2(const BlobDraw& b, const Entries& entries,
                                                    std::uint16_t* accum) {
  const __m256d k = _mm256_set1_pd(b.k);
  const __m128i strength = _mm_set1_epi16(static_cast<short>(b.strength));
  const int any_groups = (b.width + group - 1) / group;
  const int lanes = (groups < 0 ? any_groups : groups) * group + (half ? group / 2 : 0);
  const std::uint16_t* safe_end = accum + accum_cells - lanes;
  float dy = b.dy_start;
  for (int cy = b.y0; cy <= b.y1; ++cy) {
    dy = add_floats(dy, b.y_scale);
    const float dy2 = multiply_floats(dy, dy);
    if (static_cast<double>(dy2) * b.k >= 1000.0) continue;
    const __m256d row_dy2 = _mm256_set1_pd(dy2);
    std::uint16_t* cells = accum + cy * field_width + b.x0;
    if (cells <= safe_end) {
      draw_row_avx2<groups, half, scaled>(b.dx2, row_dy2, k, entries, strength, cells, any_groups);
    } else {
      alignas(16) std::uint16_t copy[field_width + group];
      std::memcpy(copy, cells, sizeof(std::uint16_t) * static_cast<unsigned>(b.width));
      draw_row_avx2<groups, half, scaled>(b.dx2, row_dy2, k, entries, strength, copy, any_groups);
      std::memcpy(cells, copy, sizeof(std::uint16_t) * static_cast<unsigned>(b.width));
    }
  }
}

// The draw for a blob's width: the boxes of the blobs span at most 69 columns, nine groups; the last
// few columns take a group of four where that is enough.
template <bool scaled>
__attribute__((target("avx2"))) void draw_blob_any_avx2(const BlobDraw& b, const Entries& entries,
                                                        std::uint16_t* accum) {
  using Draw = void (*)(const BlobDraw&, const Entries&, std::uint16_t*);
  static constexpr Draw whole[] = {
      nullptr,
      draw_blob_avx2<1, false, scaled>, draw_blob_avx2<2, false, scaled>, draw_blob_avx2<3, false, scaled>,
      draw_blob_avx2<4, false, scaled>, draw_blob_avx2<5, false, scaled>, draw_blob_avx2<6, false, scaled>,
      draw_blob_avx2<7, false, scaled>, draw_blob_avx2<8, false, scaled>, draw_blob_avx2<9, false, scaled>,
  };
  static constexpr Draw with_half[] = {
      draw_blob_avx2<0, true, scaled>, draw_blob_avx2<1, true, scaled>, draw_blob_avx2<2, true, scaled>,
      draw_blob_avx2<3, true, scaled>, draw_blob_avx2<4, true, scaled>, draw_blob_avx2<5, true, scaled>,
      draw_blob_avx2<6, true, scaled>, draw_blob_avx2<7, true, scaled>, draw_blob_avx2<8, true, scaled>,
  };
  const int full = b.width / group;
  const int rest = b.width % group;
  if (rest > 0 && rest <= group / 2 && full < 9) return with_half[full](b, entries, accum);
  const int groups = full + (rest > 0 ? 1 : 0);
  if (groups <= 9) return whole[groups](b, entries, accum);
  draw_blob_avx2<-1, false, scaled>(b, entries, accum);
}

bool has_avx2() {
  static const bool supported = __builtin_cpu_supports("avx2");
  return supported;
}

#endif

}  // namespace

// Per blob, the column offsets dx and their squares are worked out once: dx restarts from the box's
// left edge on every row, so its running sum is the same sequence on every row, and the square of a
// float is exact in double precision.
void accumulate_blobs(std::uint16_t* accum, const FalloffTable& falloff, int screen, std::int16_t frame) {
  accumulate_blobs_by(AccumulatePath::fastest, accum, falloff, screen, frame);
}

void accumulate_blobs_by(AccumulatePath path, std::uint16_t* accum, const FalloffTable& falloff, int screen,
                         std::int16_t frame) {
  std::memset(accum, 0, sizeof(std::uint16_t) * accum_cells);
  Entries entries{};
  std::copy_n(falloff.begin(), 1000, entries.begin());
  auto draw_blob = draw_blob_portable;
#ifdef WJ_AVX2_PATH
  if (path == AccumulatePath::fastest && has_avx2()) {
    draw_blob = draw_blob_any_avx2<false>;
    // Every blob of a screen that does not pulse has strength 31: scale the entries once.
    if (!(screen & 1)) {
      for (int j = 0; j < 1000; ++j) entries[j] = static_cast<std::int16_t>((entries[j] * 31) >> 7);
      draw_blob = draw_blob_any_avx2<true>;
    }
  }
#else
  (void)path;
#endif

  // First the values of every drawn blob, then the column offsets of every box, then the cells:
  // the blobs' values and running sums do not depend on one another, so in loops of their own the
  // processor works on several blobs at once.
  std::array<BlobDraw, blob_count> draws;
  std::array<float, offset_rows> x_starts{}, x_scales{};
  int count = 0;
  const int drawn = drawn_blob_count(screen);
  for (int i = 1; i <= drawn; ++i) {
    const float radius = blobs.radius[i];
    const float x = blobs.x[i];
    const float y = blobs.y[i];
    const float x_scale = blobs.x_scale[i];
    const float y_scale = blobs.y_scale[i];

    const float rx = static_cast<float>(static_cast<double>(radius) * 0.7071 / x_scale);
    const float ry = static_cast<float>(static_cast<double>(radius) * 0.7071 / y_scale);
    int strength = 31;
    if (screen & 1) strength = static_cast<int>(std::sin(i * 100 + frame * 0.05) * 15.0 + 15.0);
    const float k = static_cast<float>(2000.0 / (static_cast<double>(radius) * radius));

    const int x0 = clamp_to_grid(static_cast<double>(x) - rx + 1, field_width - 1);
    const int x1 = clamp_to_grid(static_cast<double>(x) + rx, field_width - 1);
    const int y0 = clamp_to_grid(static_cast<double>(y) - ry + 1, field_height - 1);
    const int y1 = clamp_to_grid(static_cast<double>(y) + ry, field_height - 1);
    if (strength == 0) continue;

    const float dy_start = static_cast<float>((static_cast<double>(y0) - y - 1) * y_scale);
    draws[count] = {x0, y0, y1, x1 - x0 + 1, dy_start, y_scale, k, strength, nullptr};
    x_starts[count] = static_cast<float>((static_cast<double>(x0) - x - 1) * x_scale);
    x_scales[count] = x_scale;
    ++count;
  }

  // Four running sums side by side: each is a chain of dependent additions, and four chains keep
  // the processor busy where one would wait on every step. Columns past a blob's width are worked
  // too, then overwritten by its padding.
  for (int first = 0; first < count; first += 4) {
    const int in_four = std::min(4, count - first);
    int width = 0;
    for (int b = first; b < first + in_four; ++b) width = std::max(width, draws[b].width);
    std::array<float, 4> dx;
    std::copy_n(x_starts.begin() + first, 4, dx.begin());
    double* out = column_offsets.data() + first * offsets_stride;
    for (int c = 0; c < width; ++c) {
      for (int lane = 0; lane < 4; ++lane) {
        dx[lane] = add_floats(dx[lane], x_scales[first + lane]);
        out[lane * offsets_stride + c] = static_cast<double>(dx[lane]) * dx[lane];
      }
    }
    for (int b = first; b < first + in_four; ++b) {
      draws[b].dx2 = column_offsets.data() + b * offsets_stride;
      std::fill(column_offsets.data() + b * offsets_stride + draws[b].width,
                column_offsets.data() + b * offsets_stride + draws[b].width + group, far_away);
    }
  }

  for (int b = 0; b < count; ++b) draw_blob(draws[b], entries, accum);
}

}  // namespace wj
