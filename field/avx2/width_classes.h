#pragma once
// Stage 4 of the fast accumulation (the map is in accumulate_avx2.cpp): the drawn blobs sorted by
// the width of their box, so that each width class's row kernel runs once, over all of its blobs,
// with loops of a fixed length.
//
// A box of w cells takes class (w + 3) / 4: class 2g + h covers g groups of eight cells and, with
// h = 1, four cells more. Class 0 holds the blobs that add nothing (strength 0, or the empty slots
// past the drawn blobs); a box wider than the blob table can make takes class `too_wide` and is
// drawn one cell at a time.
#include <array>
#include <span>

#include "field/avx2/draw_table.h"

namespace wj {

constexpr int width_class_of(int width) { return (width + 3) / 4; }
constexpr int groups_of_class(int c) { return c / 2; }
constexpr bool has_half_group(int c) { return c % 2 == 1; }

// The widest box the blob table can make: the largest radius, 38.76 (an enlarged blob), at the
// smallest x-scale, 1 / 1.2475, gives rx = 34.19, and a box spans at most 2 * rx + 1 cells.
inline constexpr int widest_box = static_cast<int>(2 * (38.76 * 0.7071 * 1.2475)) + 1;
static_assert(widest_box == 69);

inline constexpr int kernel_classes = width_class_of(widest_box) + 1;  // classes 0 .. 18
inline constexpr int too_wide = kernel_classes;

struct WidthOrder {
  std::array<int, draw_slots> blobs;                // the blobs' indices, class by class
  std::array<int, too_wide + 2> class_start;        // class c's at blobs[class_start[c] .. class_start[c + 1])

  std::span<const int> blobs_of(int c) const {
    const auto start = static_cast<std::size_t>(class_start[static_cast<std::size_t>(c)]);
    const auto end = static_cast<std::size_t>(class_start[static_cast<std::size_t>(c) + 1]);
    return std::span<const int>(blobs).subspan(start, end - start);
  }
};

// Sorts the table's blobs by class, each class in slot order. Needs AVX2.
void sort_by_width_class(const DrawTable& blobs, WidthOrder& order);

}  // namespace wj
