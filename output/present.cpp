#include "output/present.h"
#include "output/present_paths.h"

#include <cstring>

#include "display/display.h"
#include "field/cpu_features.h"
#include "field/sizes.h"

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

// The sixteen-cell path: SSE2 on x86, the same operations in WebAssembly's 128-bit vectors.
#if defined(__SSE2__) || defined(__wasm_simd128__)
#define WJ_PRESENT_SIXTEEN_CELLS 1
#endif

namespace wj {

void build_saturation_table(SaturationTable& table) {
  for (int n = 0; n < 256; ++n) table[n] = n == 0 ? 0 : 255;
}

namespace {

// A value of 0..255 shows as itself, anything larger as the table says.
inline std::uint8_t saturate(std::uint32_t value, const SaturationTable& saturation) {
  return static_cast<std::uint8_t>(value | saturation[(value >> 8) & 0xFF]);
}

#if defined(WJ_PRESENT_SIXTEEN_CELLS)

// With the table that build_saturation_table makes, saturating is a clamp to 255: for a value below
// 256 the high byte is 0 and entry 0 adds nothing; for any other, OR-ing 255 keeps 255 as the low byte.
bool is_clamp_table(const SaturationTable& saturation) {
  static const SaturationTable clamp = [] {
    SaturationTable t;
    build_saturation_table(t);
    return t;
  }();
  return std::memcmp(saturation.data(), clamp.data(), clamp.size()) == 0;
}

#endif

// Any table: one cell and four pixels at a time, in the order top-left, top-right, bottom-left,
// bottom-right.
void present_with_table(const std::uint16_t* accum, const SaturationTable& saturation) {
  for (int y = 0; y < field_height - 1; ++y) {
    const std::uint16_t* row = accum + y * field_width;
    const std::uint16_t* next_row = row + field_width;
    std::uint32_t left = 0;
    std::uint32_t lower_left = 0;
    const auto py = static_cast<std::int16_t>(2 * y);
    for (int x = 0; x < field_width; ++x) {
      const std::uint32_t cur = row[x];
      const std::uint32_t below = next_row[x];
      const auto px = static_cast<std::int16_t>(2 * x);
      write_pixel(px, py, saturate((left + cur) / 2, saturation));
      write_pixel(static_cast<std::int16_t>(px + 1), py, saturate(cur, saturation));
      write_pixel(px, static_cast<std::int16_t>(py + 1), saturate((left + cur + lower_left + below) / 4, saturation));
      write_pixel(static_cast<std::int16_t>(px + 1), static_cast<std::int16_t>(py + 1),
                  saturate((cur + below) / 2, saturation));
      left = cur;
      lower_left = below;
    }
  }
}

#if defined(__SSE2__)

// Every cell is first capped at 1023, which changes no colour: a value that takes in a cell of 1023
// or more is at least 1023 / 4 > 255 even as a quarter of a four-cell sum, so it shows 255 either way,
// and with the cap it still does. Capped, a four-cell sum fits in 16 bits.
constexpr std::uint16_t cell_cap = 1023;

inline __m128i load_capped(const std::uint16_t* cells) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells));
  return _mm_sub_epi16(v, _mm_subs_epu16(v, _mm_set1_epi16(cell_cap)));  // min(v, 1023)
}

// Sixteen cells from column x of one cell row: 32 pixels of each of the two picture rows. The pixel
// values stay below 1024 and the signed-to-unsigned pack saturates them at 255.
inline void present_cells(const std::uint16_t* row, const std::uint16_t* next_row, int x, std::uint8_t* top,
                          std::uint8_t* bottom) {
  const __m128i cur0 = load_capped(row + x), cur1 = load_capped(row + x + 8);
  const __m128i below0 = load_capped(next_row + x), below1 = load_capped(next_row + x + 8);
  // At column 0 the cell to the left counts as 0.
  const __m128i left0 = x == 0 ? _mm_slli_si128(cur0, 2) : load_capped(row + x - 1);
  const __m128i lower_left0 = x == 0 ? _mm_slli_si128(below0, 2) : load_capped(next_row + x - 1);
  const __m128i left1 = load_capped(row + x + 7), lower_left1 = load_capped(next_row + x + 7);

  const __m128i top_left0 = _mm_srli_epi16(_mm_add_epi16(left0, cur0), 1);
  const __m128i top_left1 = _mm_srli_epi16(_mm_add_epi16(left1, cur1), 1);
  const __m128i bottom_left0 =
      _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(left0, cur0), _mm_add_epi16(lower_left0, below0)), 2);
  const __m128i bottom_left1 =
      _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(left1, cur1), _mm_add_epi16(lower_left1, below1)), 2);
  const __m128i bottom_right0 = _mm_srli_epi16(_mm_add_epi16(cur0, below0), 1);
  const __m128i bottom_right1 = _mm_srli_epi16(_mm_add_epi16(cur1, below1), 1);

  const __m128i lefts = _mm_packus_epi16(top_left0, top_left1);
  const __m128i rights = _mm_packus_epi16(cur0, cur1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(top), _mm_unpacklo_epi8(lefts, rights));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(top + 16), _mm_unpackhi_epi8(lefts, rights));
  const __m128i lower_lefts = _mm_packus_epi16(bottom_left0, bottom_left1);
  const __m128i lower_rights = _mm_packus_epi16(bottom_right0, bottom_right1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bottom), _mm_unpacklo_epi8(lower_lefts, lower_rights));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bottom + 16), _mm_unpackhi_epi8(lower_lefts, lower_rights));
}

#elif defined(__wasm_simd128__)

// As the SSE2 form above, operation for operation.
constexpr std::uint16_t cell_cap = 1023;

inline v128_t load_capped(const std::uint16_t* cells) {
  return wasm_u16x8_min(wasm_v128_load(cells), wasm_u16x8_splat(cell_cap));
}

// The cells one place to the right, a 0 coming in at the left.
inline v128_t shift_in_zero(v128_t cells) {
  return wasm_i16x8_shuffle(wasm_i16x8_splat(0), cells, 0, 8, 9, 10, 11, 12, 13, 14);
}

// The bytes of lefts and rights taken in turn, one from each, over 32 bytes.
inline void store_interleaved(v128_t lefts, v128_t rights, std::uint8_t* out) {
  wasm_v128_store(out, wasm_i8x16_shuffle(lefts, rights, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23));
  wasm_v128_store(out + 16,
                  wasm_i8x16_shuffle(lefts, rights, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31));
}

inline void present_cells(const std::uint16_t* row, const std::uint16_t* next_row, int x, std::uint8_t* top,
                          std::uint8_t* bottom) {
  const v128_t cur0 = load_capped(row + x), cur1 = load_capped(row + x + 8);
  const v128_t below0 = load_capped(next_row + x), below1 = load_capped(next_row + x + 8);
  const v128_t left0 = x == 0 ? shift_in_zero(cur0) : load_capped(row + x - 1);
  const v128_t lower_left0 = x == 0 ? shift_in_zero(below0) : load_capped(next_row + x - 1);
  const v128_t left1 = load_capped(row + x + 7), lower_left1 = load_capped(next_row + x + 7);

  const v128_t top_left0 = wasm_u16x8_shr(wasm_i16x8_add(left0, cur0), 1);
  const v128_t top_left1 = wasm_u16x8_shr(wasm_i16x8_add(left1, cur1), 1);
  const v128_t bottom_left0 =
      wasm_u16x8_shr(wasm_i16x8_add(wasm_i16x8_add(left0, cur0), wasm_i16x8_add(lower_left0, below0)), 2);
  const v128_t bottom_left1 =
      wasm_u16x8_shr(wasm_i16x8_add(wasm_i16x8_add(left1, cur1), wasm_i16x8_add(lower_left1, below1)), 2);
  const v128_t bottom_right0 = wasm_u16x8_shr(wasm_i16x8_add(cur0, below0), 1);
  const v128_t bottom_right1 = wasm_u16x8_shr(wasm_i16x8_add(cur1, below1), 1);

  store_interleaved(wasm_u8x16_narrow_i16x8(top_left0, top_left1), wasm_u8x16_narrow_i16x8(cur0, cur1), top);
  store_interleaved(wasm_u8x16_narrow_i16x8(bottom_left0, bottom_left1),
                    wasm_u8x16_narrow_i16x8(bottom_right0, bottom_right1), bottom);
}

#endif

#if defined(WJ_PRESENT_SIXTEEN_CELLS)

// Groups of sixteen cells at columns 0, 16, .., 128, and a last group at 142 that overlaps the one
// before it by two cells (writing the same pixels again) so that no read passes column 157 and no
// write passes pixel column 315.
void present_two_rows(const std::uint16_t* row, const std::uint16_t* next_row, std::uint8_t* top,
                      std::uint8_t* bottom) {
  constexpr int last_group = field_width - 16;
  for (int x = 0; x < last_group; x += 16) present_cells(row, next_row, x, top + 2 * x, bottom + 2 * x);
  present_cells(row, next_row, last_group, top + 2 * last_group, bottom + 2 * last_group);
}

#endif

#if defined(__x86_64__)

// The same with 32 cells at a time. The packs and unpacks work within each 128-bit half, which
// leaves the pixels of cells 0..15 in the low unpack and those of cells 16..31 in the high one.
WJ_AVX2 inline __m256i load_capped_avx2(const std::uint16_t* cells) {
  return _mm256_min_epu16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cells)), _mm256_set1_epi16(cell_cap));
}

// The 16 cells of v moved up by one, with 0 coming in at the first.
WJ_AVX2 inline __m256i shift_in_zero(__m256i v) {
  return _mm256_alignr_epi8(v, _mm256_permute2x128_si256(v, v, 0x08), 14);
}

// One cell row's cells from column x: the 32 cells, capped, and their sums with the 32 to their
// left. The cells to the left are not capped; their sums saturate at 65535 instead. That too changes
// no colour: a sum that saturates, or that takes in a capped cell, is at least 1023 and shows 255
// both as a half and as a quarter of a sum.
struct CellRow {
  __m256i cur0, cur1, pair0, pair1;
};

WJ_AVX2 inline __m256i add_saturated(const std::uint16_t* cells, __m256i v) {
  return _mm256_adds_epu16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cells)), v);
}

template <bool first_column>
WJ_AVX2 inline CellRow load_cell_row(const std::uint16_t* row, int x) {
  CellRow r;
  r.cur0 = load_capped_avx2(row + x);
  r.cur1 = load_capped_avx2(row + x + 16);
  r.pair0 = first_column ? _mm256_add_epi16(shift_in_zero(r.cur0), r.cur0) : add_saturated(row + x - 1, r.cur0);
  r.pair1 = add_saturated(row + x + 15, r.cur1);
  return r;
}

// 32 pixels of each of two picture rows, pairs of 16-bit values packed to bytes and interleaved.
// The packs and unpacks work within each 128-bit half, which leaves the pixels of cells 0..15 in the
// low unpack and those of cells 16..31 in the high one.
WJ_AVX2 inline void store_pixels(__m256i left0, __m256i left1, __m256i right0, __m256i right1, std::uint8_t* pixels) {
  const __m256i lefts = _mm256_packus_epi16(left0, left1);
  const __m256i rights = _mm256_packus_epi16(right0, right1);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels), _mm256_unpacklo_epi8(lefts, rights));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + 32), _mm256_unpackhi_epi8(lefts, rights));
}

// The two picture rows of the cell row `above`, whose lower pixels also take in the row below.
WJ_AVX2 inline void present_row_pair(const CellRow& above, const CellRow& below, std::uint8_t* top) {
  store_pixels(_mm256_srli_epi16(above.pair0, 1), _mm256_srli_epi16(above.pair1, 1), above.cur0, above.cur1, top);
  store_pixels(_mm256_srli_epi16(_mm256_adds_epu16(above.pair0, below.pair0), 2),
               _mm256_srli_epi16(_mm256_adds_epu16(above.pair1, below.pair1), 2),
               _mm256_srli_epi16(_mm256_add_epi16(above.cur0, below.cur0), 1),
               _mm256_srli_epi16(_mm256_add_epi16(above.cur1, below.cur1), 1), top + picture_width);
}

// A strip of 32 cells from column x, top to bottom: each cell row is loaded once and serves as the
// upper row of its own pair of picture rows and as the lower row of the pair above. Two cell rows
// a step, so that the two loaded rows take turns without being copied.
template <bool first_column>
WJ_AVX2 void present_strip_avx2(const std::uint16_t* accum, int x, std::uint8_t* picture) {
  constexpr std::ptrdiff_t two_rows = 2 * picture_width;
  CellRow even = load_cell_row<first_column>(accum, x);
  std::uint8_t* top = picture + 2 * x;
  int y = 1;
  for (; y + 1 < field_height; y += 2, top += 2 * two_rows) {
    const CellRow odd = load_cell_row<first_column>(accum + y * field_width, x);
    present_row_pair(even, odd, top);
    even = load_cell_row<first_column>(accum + (y + 1) * field_width, x);
    present_row_pair(odd, even, top + two_rows);
  }
  if (y < field_height) present_row_pair(even, load_cell_row<first_column>(accum + y * field_width, x), top);
}

// Strips at columns 0, 32, 64, 96 and a last one at 126, overlapping the one before it (writing the
// same pixels again) so that no read passes column 157 and no write passes pixel column 315.
WJ_AVX2 void present_avx2(const std::uint16_t* accum, std::uint8_t* picture) {
  constexpr int last_strip = field_width - 32;
  present_strip_avx2<true>(accum, 0, picture);
  for (int x = 32; x < last_strip; x += 32) present_strip_avx2<false>(accum, x, picture);
  present_strip_avx2<false>(accum, last_strip, picture);
}

#endif

}  // namespace

// The usual table makes saturation a clamp, and then each cell row goes straight into its two
// picture rows, many cells at a time. Any other table, and processors without the vector
// instructions, take the pixel-by-pixel path.
void present_frame(const std::uint16_t* accum, const SaturationTable& saturation) {
  present_frame_by(PresentPath::fastest, accum, saturation);
}

void present_frame_by(PresentPath path, const std::uint16_t* accum, const SaturationTable& saturation) {
#if defined(WJ_PRESENT_SIXTEEN_CELLS)
  if (path != PresentPath::pixel_by_pixel && is_clamp_table(saturation)) {
#if defined(__x86_64__)
    if (path == PresentPath::fastest && has_avx2()) {
      present_avx2(accum, the_display.memory.data());
      return;
    }
#endif
    std::uint8_t* picture_row = the_display.memory.data();
    for (int y = 0; y < field_height - 1; ++y, picture_row += 2 * picture_width) {
      const std::uint16_t* row = accum + y * field_width;
      present_two_rows(row, row + field_width, picture_row, picture_row + picture_width);
    }
    return;
  }
#endif
  (void)path;
  present_with_table(accum, saturation);
}

}  // namespace wj
