// The accumulation eight cells at a time. A cell's falloff index is J = trunc((dx * dx + dy2) * k)
// in double precision, from the float running sum dx and the float dy2 = dy * dy (field/blob_draws.h),
// and a cell with J below 1000 gains (entry J * strength) >> 7. This path gives exactly those cells.
//
// A pass, in the order it runs:
//   1. draw_table     the per-blob values (box, strength, k, where the running sums start), four
//                     blobs at a time;
//   2. profile_check  whether the falloff table holds the plain profile (screens 0 and 1), whose
//                     entries are then worked out per cell in single precision (plain_profile.h)
//                     instead of read from the table;
//   3. running_sums   the running sums of dx and dy, eight blobs side by side: what each column and
//                     each row of a box takes, worked out once per blob;
//   4. width_classes  the blobs sorted by the width of their box;
//   5. row_kernels    each class's blobs, row by row, eight cells to a vector, by one kernel per
//                     class with loops of a fixed length;
//   6. near_cells     within a plain-profile row, the cells whose single-precision value lies near a
//                     whole number are worked out again exactly;
//   7. the boxes wider than any class (none that the blob table can make), one cell at a time by
//      the portable form.
// Stages 1 and 3 write into the caller's Avx2Scratch, and stage 2 keeps its verdict there. Stages 5
// and 6 are header-only and included here alone, so that they are inlined into the kernels; this
// file is built with -O3 (field/CMakeLists.txt).
#include "field/avx2/accumulate_avx2.h"

#if defined(WJ_ACCUMULATE_AVX2)

#include <array>
#include <utility>

#include "field/avx2/row_kernels.h"
#include "field/avx2/width_classes.h"
#include "field/blob_draws.h"
#include "field/cpu_features.h"

namespace wj {
namespace {

template <EntrySource source>
void draw_width_classes(const DrawTable& blobs, const RunningSums& sums, const WidthOrder& order,
                        const FalloffEntries& entries, std::uint16_t* accum);

void draw_too_wide_boxes(const DrawTable& blobs, const WidthOrder& order, const FalloffTable& falloff,
                         std::uint16_t* accum);

constexpr FalloffEntries unread{};  // what the plain profile's kernels take in place of the table's entries

}  // namespace

void accumulate_avx2(int screen, std::int16_t frame, const FalloffTable& falloff, Avx2Scratch& scratch,
                     std::uint16_t* accum) {
  DrawTable& blobs = scratch.blobs;
  prepare_draw_table(screen, frame, blobs);
  const EntrySource source =
      check_plain_profile(falloff, scratch.profile) ? EntrySource::plain_profile : EntrySource::table;
  add_up_running_sums(blobs, source, scratch.sums);
  WidthOrder order;
  sort_by_width_class(blobs, order);
  if (source == EntrySource::plain_profile) {
    draw_width_classes<EntrySource::plain_profile>(blobs, scratch.sums, order, unread, accum);
  } else {
    draw_width_classes<EntrySource::table>(blobs, scratch.sums, order, copy_falloff_entries(falloff), accum);
  }
  draw_too_wide_boxes(blobs, order, falloff, accum);
}

namespace {

// The kernel of each width class, class 2g + h drawing g groups and, with h, four cells more;
// class 0 draws nothing.
using ClassKernel = void (*)(const DrawTable&, const RunningSums&, const int* members, int count,
                             const FalloffEntries&, std::uint16_t*);

template <EntrySource source, int c>
constexpr ClassKernel class_kernel() {
  if constexpr (c == 0) {
    return nullptr;
  } else {
    return draw_blobs<groups_of_class(c), has_half_group(c), source>;
  }
}

template <EntrySource source, int... classes>
constexpr std::array<ClassKernel, sizeof...(classes)> make_class_kernels(std::integer_sequence<int, classes...>) {
  return {class_kernel<source, classes>()...};
}

template <EntrySource source>
constexpr auto class_kernels = make_class_kernels<source>(std::make_integer_sequence<int, kernel_classes>{});

template <EntrySource source>
void draw_width_classes(const DrawTable& blobs, const RunningSums& sums, const WidthOrder& order,
                        const FalloffEntries& entries, std::uint16_t* accum) {
  for (int c = 1; c < kernel_classes; ++c) {
    const auto members = order.blobs_of(c);
    if (!members.empty()) {
      class_kernels<source>[static_cast<std::size_t>(c)](blobs, sums, members.data(), static_cast<int>(members.size()),
                                                          entries, accum);
    }
  }
}

void draw_too_wide_boxes(const DrawTable& blobs, const WidthOrder& order, const FalloffTable& falloff,
                         std::uint16_t* accum) {
  const auto wide = order.blobs_of(too_wide);
  if (wide.empty()) return;
  const FalloffEntries entries = copy_falloff_entries(falloff);
  for (const int b : wide) draw_blob_portable(blobs.draw(b), entries, accum);
}

}  // namespace
}  // namespace wj

#endif
