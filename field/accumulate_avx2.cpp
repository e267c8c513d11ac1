// The accumulation eight cells at a time.
//
// By definition a cell's table position is J = trunc((dx * dx + dy2) * k) in double precision, and
// a cell with J below 1000 gains (entry J * strength) >> 7.
//
// The plain profile needs no table: its entry J is floor(51 u^2 / 25000) with u = 1000 - J, which
// (u * s)^2 in single precision gives exactly for every u from 0 to 1000 with the constant s below.
// That is checked against the table itself, entry by entry, before it is used. With it the whole
// cell can be single precision: with eps = 1/4096, u - eps is worked out as
// (999.999755859375 - dy2 * k) - dx * dx * k (that constant is 1000 - eps exactly), the row's part
// and the column's part each once per blob. Wherever the exact u is above -1, every value on the
// way is below 1024 in magnitude, so each of the four float roundings is off by at most 2^-15, and
// the float square dx * dx by at most 2^-24 of itself, 2^-14 once multiplied by k: the result is
// within 6 * 2^-15 (1.9e-4, less than eps) of u - eps. Rounding it up therefore gives the same whole
// number as rounding u up, unless it lies within eps + 1.9e-4 below a whole number. A row with any
// cell within 2 * eps of one has those cells worked out again in double precision; that is about
// one row in 140.
//
// Any other table is read entry by entry, from positions in double precision.
#include "field/accumulate_avx2.h"

#if defined(WJ_ACCUMULATE_AVX2)

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "field/accumulate.h"
#include "field/blobs.h"
#include "field/sizes.h"

namespace wj {

bool has_avx2() {
  static const bool supported = __builtin_cpu_supports("avx2");
  return supported;
}

namespace {

constexpr int group = 8;  // cells worked on together

// The running sums of every drawn blob of a pass, eight blobs side by side. For blob b, column c
// of its box: dx * dx * k and the exact dx * dx at [b * column_stride + c], each followed by
// padding that makes the cells past the box gain 0; dx itself before columns 0, 8, 16, .. at
// column_group_index(b, 0), (b, 1), ..., from which the cells worked out exactly take up the sums again.
// Row r: (1000 - eps) - dy * dy * k for the plain profile, dy * dy for a table, at row_index(b, r);
// for the plain profile also dy before rows 0, 8, 16, .. at row_group_index(b, 0), (b, 1), ...
constexpr int sum_slots = avx2_draw_slots;
static_assert(sum_slots >= (blob_count + 7) / 8 * 8);
constexpr int column_stride = field_width + 3 * group;
constexpr int column_groups = (column_stride + group - 1) / group;
constexpr int row_stride = field_height + group;  // rows are added up eight at a time
constexpr int row_groups = (row_stride + group - 1) / group;

struct RunningSums {
  alignas(32) std::array<float, sum_slots * column_stride> dx2k;
  alignas(32) std::array<double, sum_slots * column_stride> dx2;
  alignas(32) std::array<float, sum_slots * column_groups> dx_before;
  alignas(32) std::array<float, sum_slots * row_groups> dy_before;
  alignas(32) std::array<float, sum_slots * row_stride> dy2, room;
};
thread_local RunningSums sums;

std::size_t column_index(int b) { return static_cast<std::size_t>(b) * column_stride; }
std::size_t column_group_index(int b, int g) { return static_cast<std::size_t>((b / 8 * column_groups + g) * 8 + b % 8); }
std::size_t row_group_index(int b, int g) { return static_cast<std::size_t>((b / 8 * row_groups + g) * 8 + b % 8); }
std::size_t row_index(int b, int r) { return static_cast<std::size_t>((b / 8 * row_stride + r) * 8 + b % 8); }

// --- The plain profile ---

// floor(51 u^2 / 25000), the plain profile's entry at J = 1000 - u, for u = 0..1000.
constexpr float plain_scale = 0.0451663695f;  // three steps above sqrt(51 / 25000) in float

__attribute__((target("avx2"))) inline __m256i plain_entries(__m256 u) {
  const __m256 v = _mm256_mul_ps(u, _mm256_set1_ps(plain_scale));
  return _mm256_cvttps_epi32(_mm256_mul_ps(v, v));
}

// One cell exactly as defined, with the same float arithmetic as plain_entries.
inline std::int32_t exact_plain_entry(float dx, float dy2, float k) {
  const double position = std::min((static_cast<double>(dx) * dx + dy2) * k, 1000.0);
  const float v = static_cast<float>(1000 - static_cast<int>(position)) * plain_scale;
  return static_cast<std::int32_t>(v * v);
}

// Eight cells in single precision. `room` is lowered by eps beforehand, so that the exact u lies
// above the value worked out here and at most 2 * eps above it; where the distance up to the
// rounded value is more than 2 * eps, the exact u rounds up to the same whole number. `closest`
// keeps the least such distance to tell afterwards. Below -0.5 stands for every position of 1000
// or beyond, and gives u = 0.
constexpr float near_whole = 1.0f / 4096;
constexpr float lowered_top = 1000.0f - near_whole;  // exact: 22 significant bits
static_assert(lowered_top + near_whole == 1000.0f && 1000.0f - lowered_top == near_whole);

// The two minimums are integer ones on the bits of the floats, which keeps them off the floating-point
// adder that every other step of a cell needs. As unsigned integers, the bits of the floats of one
// sign are in the order of their magnitudes, and the negative floats lie above all the others: the
// least of a float and -0.5 is therefore -0.5 for every float below -0.5 and the float itself for
// any other; and for floats of 0 and above it is the least float.
__attribute__((target("avx2"))) inline __m256i float_bits_min(__m256 a, __m256i b) {
  return _mm256_min_epu32(_mm256_castps_si256(a), b);
}

// The lanes whose distance kept in `closest` is within 2 * eps, so that their cells must be worked
// out exactly, as a bit mask.
__attribute__((target("avx2"))) inline unsigned near_lanes(__m256i closest) {
  return static_cast<unsigned>(
      _mm256_movemask_ps(_mm256_cmp_ps(_mm256_castsi256_ps(closest), _mm256_set1_ps(2 * near_whole), _CMP_LE_OQ)));
}

__attribute__((target("avx2"))) inline bool has_near_cell(__m256i closest) { return near_lanes(closest) != 0; }

template <bool first>
__attribute__((target("avx2"))) inline __m256i fast_plain_entries(__m256 dx2k, __m256 room, __m256i& closest) {
  const __m256i minus_half = _mm256_set1_epi32(static_cast<int>(0xBF000000u));  // -0.5f
  const __m256 before = _mm256_castsi256_ps(float_bits_min(_mm256_sub_ps(room, dx2k), minus_half));
  const __m256 u = _mm256_round_ps(before, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC);
  const __m256 distance = _mm256_sub_ps(u, before);
  closest = first ? _mm256_castps_si256(distance) : float_bits_min(distance, closest);
  return plain_entries(u);
}

// --- Any table ---

// The table's entries 0..999 and a 0 at 1000, where every capped position lands.
using Entries = FalloffEntries;
constexpr Entries unread{};  // what the plain profile's draws take in place of a table

// Eight cells exactly as defined, from the exact squares, one table load each (a gather
// instruction is slower than that on many processors).
__attribute__((target("avx2"))) inline __m128i table_entries(const double* dx2, __m256d dy2, __m256d k,
                                                            const Entries& entries) {
  const __m256d cap = _mm256_set1_pd(1000.0);
  const __m256d p_lo = _mm256_min_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_loadu_pd(dx2), dy2), k), cap);
  const __m256d p_hi = _mm256_min_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_loadu_pd(dx2 + 4), dy2), k), cap);
  alignas(16) std::uint16_t j[group];
  _mm_store_si128(reinterpret_cast<__m128i*>(j),
                  _mm_packus_epi32(_mm256_cvttpd_epi32(p_lo), _mm256_cvttpd_epi32(p_hi)));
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

// --- Adding to the cells ---

// Entries (0..2047) to contributions (entry * strength) >> 7. The strength comes as strength * 512,
// so that the high half of the 16-bit product is the result. Pairs of groups become 16 cells in
// order; the plain profile's entries come 32-bit, the table's 16-bit.
//
// The 32-to-16-bit pack works within each 128-bit half, so a pair of groups of 32-bit entries comes
// with its halves crossed: cells 0..3 and 8..11 in the first vector, 4..7 and 12..15 in the second.
__attribute__((target("avx2"))) inline __m256i contributions(__m256i a, __m256i b, __m256i strength) {
  return _mm256_mulhi_epu16(_mm256_packus_epi32(a, b), strength);
}

// Two groups of eight in order as such a crossed pair.
__attribute__((target("avx2"))) inline void cross_halves(__m256& first, __m256& second) {
  const __m256 a = first;
  first = _mm256_permute2f128_ps(a, second, 0x20);
  second = _mm256_permute2f128_ps(a, second, 0x31);
}

__attribute__((target("avx2"))) inline __m128i contributions(__m256i a, __m256i strength) {
  return _mm_mulhi_epu16(_mm_packus_epi32(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1)),
                         _mm256_castsi256_si128(strength));
}

__attribute__((target("avx2"))) inline __m256i contributions(__m128i a, __m128i b, __m256i strength) {
  return _mm256_mulhi_epu16(_mm256_set_m128i(b, a), strength);
}

__attribute__((target("avx2"))) inline __m128i contributions(__m128i a, __m256i strength) {
  return _mm_mulhi_epu16(a, _mm256_castsi256_si128(strength));
}

// A row of `groups` groups of eight cells and, with `half`, four cells after them.
template <int groups, bool half, typename Eight>
__attribute__((target("avx2"))) inline void add_row(const Eight* e, __m256i strength, std::uint16_t* cells) {
  int g = 0;
  for (; g + 1 < groups; g += 2) {
    auto* at = reinterpret_cast<__m256i*>(cells + g * group);
    _mm256_storeu_si256(at, _mm256_add_epi16(_mm256_loadu_si256(at), contributions(e[g], e[g + 1], strength)));
  }
  if (g < groups) {
    auto* at = reinterpret_cast<__m128i*>(cells + g * group);
    _mm_storeu_si128(at, _mm_add_epi16(_mm_loadu_si128(at), contributions(e[g], strength)));
  }
  if constexpr (half) {
    auto* at = reinterpret_cast<__m128i*>(cells + groups * group);
    _mm_storel_epi64(at, _mm_add_epi16(_mm_loadl_epi64(at), contributions(e[groups], strength)));
  }
}

// --- Rows ---

// What the plain profile's rows take of one blob: its columns' dx * dx * k as the cell loop takes
// them, each pair of groups with its halves crossed and the four columns after the groups twice
// over (for the two rows drawn together); and where its rows' values lie, row r at room[8 * r]: the
// rows' values are eight apart.
template <int groups, bool half>
struct PlainBlob {
  static constexpr int vectors = groups + (half ? 1 : 0);
  __m256 columns[vectors];
  const float* room;
};

template <int groups, bool half>
__attribute__((target("avx2"))) inline PlainBlob<groups, half> plain_blob(int b) {
  PlainBlob<groups, half> blob;
  const float* dx2k = sums.dx2k.data() + column_index(b);
  for (int g = 0; g < groups; ++g) blob.columns[g] = _mm256_loadu_ps(dx2k + g * group);
  for (int g = 0; g + 1 < groups; g += 2) cross_halves(blob.columns[g], blob.columns[g + 1]);
  if constexpr (half) blob.columns[groups] = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(dx2k + groups * group));
  blob.room = &sums.room[row_index(b, 0)];
  return blob;
}

// And what a table's rows take: where its columns' and rows' exact squares lie.
struct TableBlob {
  const double* dx2;
  const float* dy2;
};

TableBlob table_blob(int b) { return {sums.dx2.data() + column_index(b), &sums.dy2[row_index(b, 0)]}; }

// The column of lane `lane` of vector g of a row, with the halves of each pair of groups crossed.
template <int groups>
constexpr int column_of(int g, int lane) {
  const int in_pair = g < groups - groups % 2 ? g % 2 : -1;  // 0 or 1 in a pair, -1 alone
  if (in_pair < 0) return g * group + lane;
  const int first = (g - in_pair) * group;
  return first + (lane < 4 ? 4 * in_pair + lane : 8 + 4 * in_pair + lane - 4);
}

// The running sum `start` + `step` + ... after n + 1 steps, n below 8: always eight additions, so
// that the loop's end is never mispredicted.
inline float running_sum(float start, float step, int n) {
  float after[group];
  for (float& next : after) next = start = start + step;
  return after[n];
}

// dy * dy of row r of blob b: dy as the running sum again from its value before the eight rows that
// the row is one of.
inline float dy2_of(const DrawTable& d, int b, int r) {
  const auto i = static_cast<std::size_t>(b);
  const float dy = running_sum(sums.dy_before[row_group_index(b, r / group)], d.y_scale[i], r % group);
  return dy * dy;
}

// One vector of entries from `columns` and `room`, with those of its cells within 2 * eps of a whole
// number worked out again exactly, dx as the running sum again from its value before the cell's
// group. `cell(lane)` is the lane's column and its row's dy * dy; only the lanes in `lanes` count.
template <typename Cell>
__attribute__((target("avx2"))) inline void correct_vector(const DrawTable& d, int b, __m256 columns, __m256 room,
                                                           unsigned lanes, Cell cell, std::int32_t* entries) {
  const auto i = static_cast<std::size_t>(b);
  __m256i closest;
  _mm256_store_si256(reinterpret_cast<__m256i*>(entries), fast_plain_entries<true>(columns, room, closest));
  unsigned near = lanes & near_lanes(closest);
  for (; near != 0; near &= near - 1) {
    const int lane = std::countr_zero(near);
    const auto [column, dy2] = cell(lane);
    const float dx = running_sum(sums.dx_before[column_group_index(b, column / group)], d.x_scale[i], column % group);
    entries[lane] = exact_plain_entry(dx, dy2, d.k[i]);
  }
}

// The cells of vector g of a row whose dy * dy is dy2, as correct_vector takes them.
template <int groups>
auto cells_of_row(int g, float dy2) {
  return [g, dy2](int lane) { return std::pair{column_of<groups>(g, lane), dy2}; };
}

// A row's entries, eight to a vector as the cell loop has them, corrected. Of the four cells after
// the groups only the lower half counts.
template <int groups, bool half>
__attribute__((noinline, target("avx2"))) void correct_near_cells(const DrawTable& d, const PlainBlob<groups, half>& at,
                                                                  int b, int r8, std::int32_t* entries) {
  const __m256 room = _mm256_broadcast_ss(at.room + r8);
  const float dy2 = dy2_of(d, b, r8 / 8);
  for (int g = 0; g < at.vectors; ++g) {
    const unsigned lanes = g == groups ? 0x0Fu : 0xFFu;
    correct_vector(d, b, at.columns[g], room, lanes, cells_of_row<groups>(g, dy2), entries + g * group);
  }
}

// The same for two rows drawn together: the first row's groups, the second row's, and then the
// four cells after the groups of both rows in one vector.
template <int groups>
__attribute__((noinline, target("avx2"))) void correct_near_cells_of_pair(const DrawTable& d,
                                                                          const PlainBlob<groups, true>& at, int b,
                                                                          int r8, std::int32_t* entries) {
  const __m256 room = _mm256_broadcast_ss(at.room + r8), next_room = _mm256_broadcast_ss(at.room + r8 + 8);
  const float dy2 = dy2_of(d, b, r8 / 8), next_dy2 = dy2_of(d, b, r8 / 8 + 1);
  for (int g = 0; g < groups; ++g) {
    correct_vector(d, b, at.columns[g], room, 0xFFu, cells_of_row<groups>(g, dy2), entries + g * group);
    correct_vector(d, b, at.columns[g], next_room, 0xFFu, cells_of_row<groups>(g, next_dy2),
                   entries + (groups + g) * group);
  }
  const auto tail_cell = [dy2, next_dy2](int lane) {
    return std::pair{groups * group + lane % 4, lane < 4 ? dy2 : next_dy2};
  };
  correct_vector(d, b, at.columns[groups], _mm256_blend_ps(room, next_room, 0xF0), 0xFFu, tail_cell,
                 entries + 2 * groups * group);
}

template <int groups, bool half>
__attribute__((target("avx2"))) inline void draw_plain_row(const DrawTable& d, const PlainBlob<groups, half>& at, int b,
                                                           int r8, __m256i strength, const Entries&,
                                                           std::uint16_t* cells) {
  const __m256 room = _mm256_broadcast_ss(at.room + r8);
  __m256i e[groups + 1];
  __m256i closest;
  e[0] = fast_plain_entries<true>(at.columns[0], room, closest);
  for (int g = 1; g < at.vectors; ++g) e[g] = fast_plain_entries<false>(at.columns[g], room, closest);
  if (__builtin_expect(has_near_cell(closest), 0)) {
    alignas(32) std::int32_t entries[(groups + 1) * group];
    correct_near_cells(d, at, b, r8, entries);
    for (int g = 0; g < at.vectors; ++g) e[g] = _mm256_load_si256(reinterpret_cast<const __m256i*>(entries + g * group));
  }
  add_row<groups, half>(e, strength, cells);
}

// Two rows of a box `groups` groups and four cells wide. The four cells after the groups of both
// rows are worked on together, in one vector: the lower half for the first row, the upper half for
// the second, from the same four columns.
template <int groups>
__attribute__((target("avx2"))) inline void draw_plain_row_pair(const DrawTable& d, const PlainBlob<groups, true>& at,
                                                                int b, int r8, __m256i strength, std::uint16_t* cells) {
  std::uint16_t* next_cells = cells + field_width;
  const __m256 room = _mm256_broadcast_ss(at.room + r8), next_room = _mm256_broadcast_ss(at.room + r8 + 8);
  const __m256 both_rooms = _mm256_blend_ps(room, next_room, 0xF0);
  __m256i e[groups + 1], next_e[groups + 1];
  __m256i closest;
  e[groups] = fast_plain_entries<true>(at.columns[groups], both_rooms, closest);
  for (int g = 0; g < groups; ++g) {
    e[g] = fast_plain_entries<false>(at.columns[g], room, closest);
    next_e[g] = fast_plain_entries<false>(at.columns[g], next_room, closest);
  }
  if (__builtin_expect(has_near_cell(closest), 0)) {
    alignas(32) std::int32_t entries[(2 * groups + 1) * group];
    correct_near_cells_of_pair(d, at, b, r8, entries);
    const auto entries_at = [&entries](int g) __attribute__((target("avx2"))) {
      return _mm256_load_si256(reinterpret_cast<const __m256i*>(entries + g * group));
    };
    for (int g = 0; g < groups; ++g) {
      e[g] = entries_at(g);
      next_e[g] = entries_at(groups + g);
    }
    e[groups] = entries_at(2 * groups);
  }
  add_row<groups, false>(e, strength, cells);
  add_row<groups, false>(next_e, strength, next_cells);
  // The four cells of each row: the first row's in the low 64 bits, the second's in the high.
  std::uint16_t* const tail = cells + groups * group;
  std::uint16_t* const next_tail = next_cells + groups * group;
  const __m128 first = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(tail)));
  const __m128i both = _mm_castps_si128(_mm_loadh_pi(first, reinterpret_cast<const __m64*>(next_tail)));
  const __m128i added = _mm_add_epi16(both, contributions(e[groups], strength));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(tail), added);
  _mm_storeh_pi(reinterpret_cast<__m64*>(next_tail), _mm_castsi128_ps(added));
}

template <int groups, bool half>
__attribute__((target("avx2"))) inline void draw_table_row(const DrawTable& d, const TableBlob& at, int b, int r8,
                                                           __m256i strength, const Entries& entries,
                                                           std::uint16_t* cells) {
  const double* dx2 = at.dx2;
  const __m256d dy2 = _mm256_set1_pd(at.dy2[r8]);
  const __m256d k = _mm256_set1_pd(d.k[static_cast<std::size_t>(b)]);
  __m128i e[groups + 1];
  for (int g = 0; g < groups + (half ? 1 : 0); ++g) e[g] = table_entries(dx2 + g * group, dy2, k, entries);
  add_row<groups, half>(e, strength, cells);
}

// --- Blobs ---

enum class Source { plain_profile, table };

template <int groups, bool half, Source source>
__attribute__((target("avx2"))) inline auto blob_values(int b) {
  if constexpr (source == Source::plain_profile) {
    return plain_blob<groups, half>(b);
  } else {
    return table_blob(b);
  }
}

// Every blob in `order`, each with a box at most `groups` groups (and, with `half`, four cells)
// wide. The groups may run past the box's right edge, where the padding makes the cells gain 0.
// Only the accum buffer's last row can have groups that would run past its end; such a row goes
// through a copy.
template <int groups, bool half, Source source>
__attribute__((target("avx2"))) void draw_blobs(const DrawTable& d, const int* order, int count,
                                                const Entries& entries, std::uint16_t* accum) {
  constexpr int lanes = groups * group + (half ? group / 2 : 0);
  constexpr auto draw_row = [] {
    if constexpr (source == Source::plain_profile) {
      return draw_plain_row<groups, half>;
    } else {
      return draw_table_row<groups, half>;
    }
  }();
  for (int n = 0; n < count; ++n) {
    const int b = order[n];
    const auto i = static_cast<std::size_t>(b);
    const __m256i strength = _mm256_set1_epi16(static_cast<short>(d.strength[i] * 512));
    const auto at = blob_values<groups, half, source>(b);
    const int rows = d.rows[i];
    const bool last_row_spills = d.y0[i] + rows == field_height && d.x0[i] + lanes > field_width;
    const int inside = last_row_spills ? rows - 1 : rows;
    std::uint16_t* cells = accum + d.y0[i] * field_width + d.x0[i];
    // Row r is passed as 8 * r, the offset of its values. Boxes with four cells after their groups
    // are drawn two rows at a time.
    int r8 = 0;
    if constexpr (half && source == Source::plain_profile) {
      for (; r8 + 8 < 8 * inside; r8 += 16, cells += 2 * field_width) draw_plain_row_pair<groups>(d, at, b, r8, strength, cells);
    }
    for (; r8 < 8 * inside; r8 += 8, cells += field_width) draw_row(d, at, b, r8, strength, entries, cells);
    if (last_row_spills) {
      alignas(16) std::uint16_t copy[field_width + group];
      const auto width = static_cast<std::size_t>(accum + accum_cells - cells);
      std::memcpy(copy, cells, sizeof(std::uint16_t) * width);
      draw_row(d, at, b, 8 * inside, strength, entries, copy);
      std::memcpy(cells, copy, sizeof(std::uint16_t) * width);
    }
  }
}

// Boxes by width: class 2g + h draws g groups of eight and, with h, four cells more, so a box of w
// cells takes class (w + 3) / 4. No blob of the blob table has a box wider than 69 cells, class 18;
// a wider one is drawn one cell at a time.
using DrawBlobs = void (*)(const DrawTable&, const int*, int, const Entries&, std::uint16_t*);
constexpr int width_classes = 20;

template <Source source>
constexpr std::array<DrawBlobs, width_classes> blob_drawers = {
    nullptr,
    draw_blobs<0, true, source>,
    draw_blobs<1, false, source>,
    draw_blobs<1, true, source>,
    draw_blobs<2, false, source>,
    draw_blobs<2, true, source>,
    draw_blobs<3, false, source>,
    draw_blobs<3, true, source>,
    draw_blobs<4, false, source>,
    draw_blobs<4, true, source>,
    draw_blobs<5, false, source>,
    draw_blobs<5, true, source>,
    draw_blobs<6, false, source>,
    draw_blobs<6, true, source>,
    draw_blobs<7, false, source>,
    draw_blobs<7, true, source>,
    draw_blobs<8, false, source>,
    draw_blobs<8, true, source>,
    draw_blobs<9, false, source>,
    draw_blobs<9, true, source>,
};

// The classes of blobs n .. n + 7: blobs of strength 0 add nothing and go to class 0, which draws
// nothing; the boxes too wide for any class go to class `width_classes`.
__attribute__((target("avx2"))) inline __m256i classes_of(const DrawTable& d, std::size_t n) {
  const __m256i width = _mm256_load_si256(reinterpret_cast<const __m256i*>(&d.width[n]));
  const __m256i strength = _mm256_load_si256(reinterpret_cast<const __m256i*>(&d.strength[n]));
  const __m256i c = _mm256_min_epi32(_mm256_srli_epi32(_mm256_add_epi32(width, _mm256_set1_epi32(3)), 2),
                                     _mm256_set1_epi32(width_classes));
  return _mm256_andnot_si256(_mm256_cmpeq_epi32(strength, _mm256_setzero_si256()), c);
}

// Four vectors of eight classes as 32 bytes in order: the packs work within 128-bit halves, and the
// permute puts the four-byte pieces back in order.
__attribute__((target("avx2"))) inline __m256i pack_classes(__m256i a, __m256i b, __m256i c, __m256i e) {
  const __m256i bytes = _mm256_packs_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, e));
  return _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

__attribute__((target("avx2"))) inline std::uint32_t bytes_equal(__m256i v, __m256i c) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, c)));
}

// The blobs sorted by width class, so that each class's draw runs once, over all of its blobs. Each
// class's members are found as a mask of the blobs' indices, and a blob's place is its class's
// start plus the number of members before it. So the sort has no branch on the widths, and no blob
// waits on a count that the blob before it has just changed.
template <Source source>
__attribute__((target("avx2"))) void draw_by_width(const DrawTable& d, const FalloffTable& falloff,
                                                   const Entries& entries, std::uint16_t* accum) {
  static_assert(avx2_draw_slots == 72, "the classes are packed into three vectors of bytes");
  alignas(32) std::array<std::uint8_t, 96> classes;
  const __m256i none = _mm256_setzero_si256();
  const __m256i packed[3] = {
      pack_classes(classes_of(d, 0), classes_of(d, 8), classes_of(d, 16), classes_of(d, 24)),
      pack_classes(classes_of(d, 32), classes_of(d, 40), classes_of(d, 48), classes_of(d, 56)),
      pack_classes(classes_of(d, 64), none, none, none)};
  for (std::size_t v = 0; v < 3; ++v) _mm256_store_si256(reinterpret_cast<__m256i*>(&classes[32 * v]), packed[v]);
  std::array<std::array<std::uint64_t, 2>, width_classes + 1> members;  // blobs 0..63, 64..71
  std::array<int, width_classes + 2> class_start{};
  for (std::size_t c = 0; c <= width_classes; ++c) {
    const __m256i is_c = _mm256_set1_epi8(static_cast<char>(c));
    members[c] = {bytes_equal(packed[0], is_c) | std::uint64_t{bytes_equal(packed[1], is_c)} << 32,
                  bytes_equal(packed[2], is_c) & 0xFFu};
    class_start[c + 1] = class_start[c] + std::popcount(members[c][0]) + std::popcount(members[c][1]);
  }
  std::array<int, avx2_draw_slots> order;
  for (int b = 0; b < d.count; ++b) {
    const std::size_t c = classes[static_cast<std::size_t>(b)];
    const std::uint64_t low = b < 64 ? members[c][0] & ((std::uint64_t{1} << b) - 1) : members[c][0];
    const std::uint64_t high = b < 64 ? 0 : members[c][1] & ((std::uint64_t{1} << (b - 64)) - 1);
    order[static_cast<std::size_t>(class_start[c] + std::popcount(low) + std::popcount(high))] = b;
  }
  for (int c = 1; c < width_classes; ++c) {
    const int n = class_start[c + 1] - class_start[c];
    if (n > 0) blob_drawers<source>[c](d, order.data() + class_start[c], n, entries, accum);
  }
  for (int n = class_start[width_classes]; n < class_start[width_classes + 1]; ++n) {
    const int b = order[static_cast<std::size_t>(n)];
    if constexpr (source == Source::table) {
      draw_blob_portable(d.draw(b), entries, accum);
    } else {
      FalloffEntries any{};
      std::copy_n(falloff.begin(), 1000, any.begin());
      draw_blob_portable(d.draw(b), any, accum);
    }
  }
}

// --- Running sums ---

__attribute__((target("avx2"))) inline void transpose(__m256 r[8]) {
  const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
  const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
  const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
  const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
  const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
  const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
  const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xEE);
  const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xEE);
  r[0] = _mm256_permute2f128_ps(u0, u4, 0x20);
  r[1] = _mm256_permute2f128_ps(u1, u5, 0x20);
  r[2] = _mm256_permute2f128_ps(u2, u6, 0x20);
  r[3] = _mm256_permute2f128_ps(u3, u7, 0x20);
  r[4] = _mm256_permute2f128_ps(u0, u4, 0x31);
  r[5] = _mm256_permute2f128_ps(u1, u5, 0x31);
  r[6] = _mm256_permute2f128_ps(u2, u6, 0x31);
  r[7] = _mm256_permute2f128_ps(u3, u7, 0x31);
}

// The running sums of blobs first .. first + 7, as float additions (each one rounding, as defined)
// in chains side by side: the columns' chain and the rows' chain in the same loop, so that neither
// waits on its own additions. Eight columns at a time are turned so that each blob's eight lie in
// one vector; the rows stay side by side. The plain profile takes the scaled squares, squared and
// scaled before the turn, and dx before every eighth column; a table the exact squares.
template <Source source>
__attribute__((target("avx2"))) void add_up(const DrawTable& d, int first) {
  const auto at0 = static_cast<std::size_t>(first);
  int columns = 0, rows = 0;
  for (std::size_t i = at0; i < at0 + 8; ++i) {
    columns = std::max(columns, d.width[i]);
    rows = std::max(rows, d.rows[i]);
  }
  __m256 dx = _mm256_load_ps(&d.dx_start[at0]), dy = _mm256_load_ps(&d.dy_start[at0]);
  const __m256 x_add = _mm256_load_ps(&d.x_scale[at0]), y_add = _mm256_load_ps(&d.y_scale[at0]);
  const __m256 kk = _mm256_load_ps(&d.k[at0]);
  for (int s = 0; s < std::max(columns, rows); s += group) {
    if (s < columns) {
      __m256 r[8];
      if constexpr (source == Source::plain_profile) {
        _mm256_store_ps(&sums.dx_before[column_group_index(first, s / group)], dx);
        for (auto& v : r) {
          dx = _mm256_add_ps(dx, x_add);
          v = _mm256_mul_ps(_mm256_mul_ps(dx, dx), kk);
        }
      } else {
        for (auto& v : r) v = dx = _mm256_add_ps(dx, x_add);
      }
      transpose(r);
      for (int i = 0; i < 8; ++i) {
        const std::size_t at = column_index(first + i) + static_cast<std::size_t>(s);
        if constexpr (source == Source::plain_profile) {
          _mm256_storeu_ps(&sums.dx2k[at], r[i]);
        } else {
          const __m256d lo = _mm256_cvtps_pd(_mm256_castps256_ps128(r[i]));
          const __m256d hi = _mm256_cvtps_pd(_mm256_extractf128_ps(r[i], 1));
          _mm256_storeu_pd(&sums.dx2[at], _mm256_mul_pd(lo, lo));
          _mm256_storeu_pd(&sums.dx2[at + 4], _mm256_mul_pd(hi, hi));
        }
      }
    }
    if (s < rows) {
      if constexpr (source == Source::plain_profile) _mm256_store_ps(&sums.dy_before[row_group_index(first, s / group)], dy);
      for (int r = s; r < s + group; ++r) {
        dy = _mm256_add_ps(dy, y_add);
        const __m256 square = _mm256_mul_ps(dy, dy);
        if constexpr (source == Source::plain_profile) {
          _mm256_store_ps(&sums.room[row_index(first, r)], _mm256_sub_ps(_mm256_set1_ps(lowered_top), _mm256_mul_ps(square, kk)));
        } else {
          _mm256_store_ps(&sums.dy2[row_index(first, r)], square);
        }
      }
    }
  }
  for (int i = 0; i < 8; ++i) {
    const std::size_t at = column_index(first + i) + static_cast<std::size_t>(d.width[at0 + static_cast<std::size_t>(i)]);
    if constexpr (source == Source::plain_profile) {
      _mm256_storeu_ps(&sums.dx2k[at], _mm256_set1_ps(1e30f));
    } else {
      _mm256_storeu_pd(&sums.dx2[at], _mm256_set1_pd(1e30));
      _mm256_storeu_pd(&sums.dx2[at + 4], _mm256_set1_pd(1e30));
    }
  }
}

}  // namespace

// The per-blob values of prepare_blob_draws, four blobs at a time with the same double-precision
// operations in the same order.
__attribute__((target("avx2"))) void prepare_draw_table(int screen, std::int16_t frame, DrawTable& table) {
  const int drawn = drawn_blob_count(screen);
  const __m256d one = _mm256_set1_pd(1.0);
  const auto clamp = [](__m256d value, int last) __attribute__((target("avx2"))) {
    return _mm_min_epi32(_mm_max_epi32(_mm256_cvttpd_epi32(value), _mm_setzero_si128()), _mm_set1_epi32(last));
  };
  for (std::size_t n = 0; n < static_cast<std::size_t>(drawn); n += 4) {
    const std::size_t slot = n + 1;  // blobs live in slots 1..
    const __m256d radius = _mm256_cvtps_pd(_mm_loadu_ps(&blobs.radius[slot]));
    const __m256d x = _mm256_cvtps_pd(_mm_loadu_ps(&blobs.x[slot]));
    const __m256d y = _mm256_cvtps_pd(_mm_loadu_ps(&blobs.y[slot]));
    const __m128 x_scale = _mm_loadu_ps(&blobs.x_scale[slot]), y_scale = _mm_loadu_ps(&blobs.y_scale[slot]);
    const __m256d xs = _mm256_cvtps_pd(x_scale), ys = _mm256_cvtps_pd(y_scale);

    const __m256d scaled = _mm256_mul_pd(radius, _mm256_set1_pd(0.7071));
    const __m256d rx = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_div_pd(scaled, xs)));
    const __m256d ry = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_div_pd(scaled, ys)));
    const __m128i x0 = clamp(_mm256_add_pd(_mm256_sub_pd(x, rx), one), field_width - 1);
    const __m128i x1 = clamp(_mm256_add_pd(x, rx), field_width - 1);
    const __m128i y0 = clamp(_mm256_add_pd(_mm256_sub_pd(y, ry), one), field_height - 1);
    const __m128i y1 = clamp(_mm256_add_pd(y, ry), field_height - 1);

    _mm_store_si128(reinterpret_cast<__m128i*>(&table.x0[n]), x0);
    _mm_store_si128(reinterpret_cast<__m128i*>(&table.y0[n]), y0);
    _mm_store_si128(reinterpret_cast<__m128i*>(&table.width[n]), _mm_sub_epi32(_mm_add_epi32(x1, _mm_set1_epi32(1)), x0));
    _mm_store_si128(reinterpret_cast<__m128i*>(&table.rows[n]), _mm_sub_epi32(_mm_add_epi32(y1, _mm_set1_epi32(1)), y0));
    _mm_store_ps(&table.dx_start[n],
                 _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_sub_pd(_mm256_sub_pd(_mm256_cvtepi32_pd(x0), x), one), xs)));
    _mm_store_ps(&table.dy_start[n],
                 _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_sub_pd(_mm256_sub_pd(_mm256_cvtepi32_pd(y0), y), one), ys)));
    _mm_store_ps(&table.x_scale[n], x_scale);
    _mm_store_ps(&table.y_scale[n], y_scale);
    _mm_store_ps(&table.k[n], _mm256_cvtpd_ps(_mm256_div_pd(_mm256_set1_pd(2000.0), _mm256_mul_pd(radius, radius))));
  }
  for (std::size_t n = 0; n < static_cast<std::size_t>(drawn); ++n) {
    table.strength[n] = 31;
    if (screen & 1) {
      const int i = static_cast<int>(n) + 1;
      table.strength[n] = static_cast<int>(std::sin(i * 100 + frame * 0.05) * 15.0 + 15.0);
    }
  }
  for (std::size_t n = static_cast<std::size_t>(drawn); n < avx2_draw_slots; ++n) table.width[n] = table.rows[n] = 0;
  table.count = drawn;
}

__attribute__((target("avx2"))) bool is_plain_profile_avx2(const FalloffTable& falloff) {
  thread_local FalloffTable checked{};
  thread_local bool known = false, plain = false;
  if (known && std::memcmp(falloff.data(), checked.data(), 1000 * sizeof(std::int16_t)) == 0) return plain;
  plain = true;
  for (int j = 0; j < 1000; j += group) {
    alignas(32) std::int32_t e[group];
    const __m256 at = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(j)), _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7));
    _mm256_store_si256(reinterpret_cast<__m256i*>(e), plain_entries(_mm256_sub_ps(_mm256_set1_ps(1000.0f), at)));
    for (int i = 0; i < group; ++i) plain = plain && e[i] == falloff[static_cast<std::size_t>(j + i)];
  }
  std::copy_n(falloff.begin(), 1000, checked.begin());
  known = true;
  return plain;
}

__attribute__((target("avx2"))) void accumulate_avx2(const DrawTable& table, const FalloffTable& falloff,
                                                     std::uint16_t* accum) {
  if (is_plain_profile_avx2(falloff)) {
    for (int first = 0; first < table.count; first += 8) add_up<Source::plain_profile>(table, first);
    draw_by_width<Source::plain_profile>(table, falloff, unread, accum);
  } else {
    Entries entries;
    std::copy_n(falloff.begin(), 1000, entries.begin());
    entries[1000] = 0;
    for (int first = 0; first < table.count; first += 8) add_up<Source::table>(table, first);
    draw_by_width<Source::table>(table, falloff, entries, accum);
  }
}

}  // namespace wj

#endif
