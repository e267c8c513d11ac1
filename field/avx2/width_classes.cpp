#include "field/avx2/width_classes.h"

#include "field/avx2/accumulate_avx2.h"

#if defined(WJ_ACCUMULATE_AVX2)

#include <immintrin.h>

#include <bit>
#include <cstdint>

#include "field/cpu_features.h"

namespace wj {
namespace {

// The classes of blobs n .. n + 7 (width_class_of in each lane, at most too_wide); strength 0 gives
// class 0.
WJ_AVX2 inline __m256i classes_of(const DrawTable& d, std::size_t n) {
  const __m256i width = _mm256_load_si256(reinterpret_cast<const __m256i*>(&d.width[n]));
  const __m256i strength = _mm256_load_si256(reinterpret_cast<const __m256i*>(&d.strength[n]));
  const __m256i c = _mm256_min_epi32(_mm256_srli_epi32(_mm256_add_epi32(width, _mm256_set1_epi32(3)), 2),
                                     _mm256_set1_epi32(too_wide));
  return _mm256_andnot_si256(_mm256_cmpeq_epi32(strength, _mm256_setzero_si256()), c);
}

// Four vectors of eight classes as 32 bytes in order: the packs work within 128-bit halves, and the
// permute puts the four-byte pieces back in order.
WJ_AVX2 inline __m256i pack_classes(__m256i a, __m256i b, __m256i c, __m256i e) {
  const __m256i bytes = _mm256_packs_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, e));
  return _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// A bit for each of the 32 bytes of v that equals the byte of c.
WJ_AVX2 inline std::uint32_t bytes_equal(__m256i v, __m256i c) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, c)));
}

}  // namespace

// Each class's members are found as a mask of the blobs' indices, and a blob's place is its class's
// start plus the number of members before it. So the sort has no branch on the widths, and no blob
// waits on a count that the blob before it has just changed.
WJ_AVX2 void sort_by_width_class(const DrawTable& d, WidthOrder& order) {
  static_assert(draw_slots == 72, "the classes are packed into three vectors of bytes");
  static_assert(too_wide < 128, "a class fits in a signed byte");
  alignas(32) std::array<std::uint8_t, 96> classes;
  const __m256i none = _mm256_setzero_si256();
  const __m256i packed[3] = {
      pack_classes(classes_of(d, 0), classes_of(d, 8), classes_of(d, 16), classes_of(d, 24)),
      pack_classes(classes_of(d, 32), classes_of(d, 40), classes_of(d, 48), classes_of(d, 56)),
      pack_classes(classes_of(d, 64), none, none, none)};
  for (std::size_t v = 0; v < 3; ++v) _mm256_store_si256(reinterpret_cast<__m256i*>(&classes[32 * v]), packed[v]);
  std::array<std::array<std::uint64_t, 2>, too_wide + 1> members;  // bits for blobs 0..63, 64..71
  std::array<int, too_wide + 2> class_start{};
  for (std::size_t c = 0; c <= too_wide; ++c) {
    const __m256i is_c = _mm256_set1_epi8(static_cast<char>(c));
    members[c] = {bytes_equal(packed[0], is_c) | std::uint64_t{bytes_equal(packed[1], is_c)} << 32,
                  bytes_equal(packed[2], is_c) & 0xFFu};
    class_start[c + 1] = class_start[c] + std::popcount(members[c][0]) + std::popcount(members[c][1]);
  }
  const int count = d.count;  // read once: the stores below could otherwise be taken to change it
  for (int b = 0; b < count; ++b) {
    const std::size_t c = classes[static_cast<std::size_t>(b)];
    const std::uint64_t low = b < 64 ? members[c][0] & ((std::uint64_t{1} << b) - 1) : members[c][0];
    const std::uint64_t high = b < 64 ? 0 : members[c][1] & ((std::uint64_t{1} << (b - 64)) - 1);
    order.blobs[static_cast<std::size_t>(class_start[c] + std::popcount(low) + std::popcount(high))] = b;
  }
  order.class_start = class_start;
}

}  // namespace wj

#endif
