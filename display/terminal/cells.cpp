#include "display/terminal/cells.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <vector>

#include "display/widen.h"

namespace wj {
namespace {

// Picture pixels [first, last) that cell or half-cell i of n covers along a side of size pixels;
// never empty, so a terminal larger than the picture repeats pixels.
struct Span {
  int first, last;
};

Span span_of(int i, int n, int pixels) {
  const int first = i * pixels / n;
  const int last = std::max(first + 1, (i + 1) * pixels / n);
  return {first, last};
}

// A palette entry's components 21 bits apart in one word, so that one addition adds a pixel to all
// three sums. A half cell of a picture of 4 x 2 cells or more covers at most 4000 pixels, whose
// sums stay below 2^21.
constexpr int component_bits = 21;
constexpr std::uint64_t component_mask = (std::uint64_t{1} << component_bits) - 1;

std::uint64_t packed_components(const Colour& colour) {
  return std::uint64_t{widen_component(colour.red)} << 2 * component_bits |
         std::uint64_t{widen_component(colour.green)} << component_bits | widen_component(colour.blue);
}

// The packed sums of the pixels of a block. Only the cells whose pixels changed are summed, each
// pixel once (more than once only where the terminal is larger than the picture).
std::uint64_t sum_block(const std::uint8_t* picture, Span xs, Span ys, const std::array<std::uint64_t, 256>& colours) {
  std::uint64_t sum = 0;
  for (int y = ys.first; y < ys.last; ++y) {
    const std::uint8_t* const line = picture + static_cast<std::ptrdiff_t>(y) * picture_width;
    for (int x = xs.first; x < xs.last; ++x) sum += colours[line[x]];
  }
  return sum;
}

// The average of count pixels from their packed sums, each component rounded to the nearest. The
// division is a multiplication by 2^32 / count rounded up, exact for every sum of count pixels
// (for a sum n < 2^32 / count the error of the multiplier stays below 1 / count), and the
// multipliers of the few counts a frame has are worked out once, for counts up to largest.
class Averager {
 public:
  explicit Averager(int largest) : multipliers_(static_cast<std::size_t>(largest) + 1, 0) {}
  Rgb mean_of(std::uint64_t sums, int count) {
    const auto n = static_cast<std::size_t>(count);
    if (multipliers_[n] == 0) multipliers_[n] = ((std::uint64_t{1} << 32) + n - 1) / n;
    const std::uint64_t multiplier = multipliers_[n], half = n / 2;
    const auto component = [&](int shift) {
      return static_cast<std::uint8_t>((((sums >> shift) & component_mask) + half) * multiplier >> 32);
    };
    return {component(2 * component_bits), component(component_bits), component(0)};
  }

 private:
  std::vector<std::uint64_t> multipliers_;
};

Rgb mean_of(Rgb a, Rgb b) {
  return {static_cast<std::uint8_t>((a.red + b.red + 1) / 2), static_cast<std::uint8_t>((a.green + b.green + 1) / 2),
          static_cast<std::uint8_t>((a.blue + b.blue + 1) / 2)};
}

// Longest first.
constexpr std::array<std::string_view, 6> too_small_forms{
    "terminal too small: needs 16 x 6",
    "too small: needs 16 x 6",
    "needs 16 x 6",
    "16 x 6",
    "16x6",
    "!",
};

std::uint64_t next_render_number() {
  static std::atomic<std::uint64_t> renders{0};
  return ++renders;
}

bool same_source(const RenderSource& source, const Palette& palette, const Layout& layout, ColourDepth depth,
                 Glyphs glyphs) {
  return !source.picture.empty() && source.palette == palette && source.layout == layout && source.depth == depth &&
         source.glyphs == glyphs;
}

// The columns in which any of the rows ys differ between two pictures (1 each); true when any does.
using ChangedColumns = std::array<std::uint8_t, picture_width>;

bool find_changed_columns(const std::uint8_t* picture, const std::uint8_t* before, Span ys, ChangedColumns& changed) {
  changed.fill(0);
  for (int y = ys.first; y < ys.last; ++y) {
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(y) * picture_width;
    for (std::size_t x = 0; x < picture_width; ++x) changed[x] |= picture[row + x] != before[row + x];
  }
  std::uint8_t any = 0;
  for (const std::uint8_t c : changed) any |= c;
  return any != 0;
}

bool any_changed(const ChangedColumns& changed, Span xs) {
  for (int x = xs.first; x < xs.last; ++x) {
    if (changed[static_cast<std::size_t>(x)]) return true;
  }
  return false;
}

void render_too_small(const Layout& layout, CellGrid& grid) {
  const std::string_view message = too_small_message(layout.columns);
  if (layout.rows == 0 || message.size() > static_cast<std::size_t>(layout.columns)) {
    grid.place(0, 0, 0, 0);
    return;
  }
  const int length = static_cast<int>(message.size());
  grid.place((layout.columns - length) / 2, layout.rows / 2, length, 1);
  for (int i = 0; i < length; ++i) grid.at(i, 0).text = message[static_cast<std::size_t>(i)];
}

}  // namespace

Layout fit_picture(int columns, int rows, int cell_width, int cell_height) {
  Layout layout;
  layout.columns = std::max(columns, 0);
  layout.rows = std::max(rows, 0);
  // 4:3 in pixels: picture_columns * cell_width : picture_rows * cell_height = 4 : 3.
  const long long wide = std::max(cell_width, 1), tall = std::max(cell_height, 1);
  const long long height = std::min({static_cast<long long>(layout.rows), layout.columns * wide * 3 / (4 * tall),
                                     largest_picture_columns * wide * 3 / (4 * tall),
                                     static_cast<long long>(largest_picture_rows)});
  const long long width = std::min({static_cast<long long>(layout.columns), (height * tall * 8 + wide * 3) / (wide * 6),
                                    static_cast<long long>(largest_picture_columns)});
  if (width < smallest_picture_columns || height < smallest_picture_rows) return layout;
  layout.picture_columns = static_cast<int>(width);
  layout.picture_rows = static_cast<int>(height);
  layout.left = (layout.columns - layout.picture_columns) / 2;
  layout.top = (layout.rows - layout.picture_rows) / 2;
  return layout;
}

void CellGrid::place(int new_left, int new_top, int new_columns, int new_rows, Cell fill) {
  left = new_left;
  top = new_top;
  columns = std::max(new_columns, 0);
  rows = std::max(new_rows, 0);
  cells.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), fill);
  render = previous_render = matched = 0;
  unchanged.clear();
  source.picture.clear();
}

std::string_view too_small_message(int columns) {
  for (const std::string_view form : too_small_forms) {
    if (form.size() <= static_cast<std::size_t>(std::max(columns, 0))) return form;
  }
  return too_small_forms.back();
}

void render_cells(const std::uint8_t* picture, const Palette& palette, const Layout& layout, ColourDepth depth,
                  CellGrid& grid, Glyphs glyphs) {
  if (!layout.fits()) {
    render_too_small(layout, grid);
    return;
  }
  // Every field of every cell is written below: a grid already of this place and size is not
  // filled first.
  if (grid.left != layout.left || grid.top != layout.top || grid.columns != layout.picture_columns ||
      grid.rows != layout.picture_rows || grid.cells.size() != static_cast<std::size_t>(grid.columns) * static_cast<std::size_t>(grid.rows)) {
    grid.place(layout.left, layout.top, layout.picture_columns, layout.picture_rows);
  }
  // Rendered before from the same: the cells whose pixels are as they were keep their values.
  const bool comparable = grid.render != 0 && same_source(grid.source, palette, layout, depth, glyphs);
  grid.previous_render = comparable ? grid.render : 0;
  grid.render = next_render_number();
  grid.unchanged.assign(grid.cells.size(), 0);
  std::array<std::uint64_t, 256> colours;
  for (std::size_t i = 0; i < 256; ++i) colours[i] = packed_components(palette[i]);
  std::vector<Span> columns(static_cast<std::size_t>(layout.picture_columns));
  int widest = 1;
  for (int column = 0; column < layout.picture_columns; ++column) {
    const Span xs = span_of(column, layout.picture_columns, picture_width);
    columns[static_cast<std::size_t>(column)] = xs;
    widest = std::max(widest, xs.last - xs.first);
  }
  const int half_rows = layout.picture_rows * 2;
  Averager averager(widest * (picture_height / half_rows + 1));
  ChangedColumns changed;
  for (int row = 0; row < layout.picture_rows; ++row) {
    const Span upper_rows = span_of(row * 2, half_rows, picture_height);
    const Span lower_rows = span_of(row * 2 + 1, half_rows, picture_height);
    if (comparable) {
      const Span ys{std::min(upper_rows.first, lower_rows.first), std::max(upper_rows.last, lower_rows.last)};
      if (!find_changed_columns(picture, grid.source.picture.data(), ys, changed)) {  // the whole row as it was
        std::fill_n(grid.unchanged.begin() + static_cast<std::ptrdiff_t>(grid.index_of(0, row)), layout.picture_columns, 1);
        continue;
      }
    }
    const int upper_height = upper_rows.last - upper_rows.first, lower_height = lower_rows.last - lower_rows.first;
    Cell* cell = &grid.at(0, row);
    for (const Span& xs : columns) {
      if (comparable && !any_changed(changed, xs)) {
        grid.unchanged[static_cast<std::size_t>(cell - grid.cells.data())] = 1;
        ++cell;
        continue;
      }
      const int width = xs.last - xs.first;
      // Each field written as it is worked out, from values in registers: a Cell put together
      // first and copied, or a field read back just after it was written, stalls on its narrow
      // parts.
      Rgb upper_mean = averager.mean_of(sum_block(picture, xs, upper_rows, colours), width * upper_height);
      Rgb lower_mean = averager.mean_of(sum_block(picture, xs, lower_rows, colours), width * lower_height);
      if (glyphs == Glyphs::spaces) upper_mean = lower_mean = mean_of(upper_mean, lower_mean);
      cell->upper_mean = upper_mean;
      cell->lower_mean = lower_mean;
      cell->text = glyphs == Glyphs::spaces ? ' ' : 0;
      if (depth == ColourDepth::ansi16) {
        // Halves of a pattern by their place on the terminal; a space is one place.
        const int x = layout.left + static_cast<int>(&xs - columns.data());
        const int y = glyphs == Glyphs::spaces ? layout.top + row : 2 * (layout.top + row);
        const TermColour upper = dithered_ansi16(upper_mean, x, y);
        cell->upper = upper;
        cell->lower = glyphs == Glyphs::spaces ? upper : dithered_ansi16(lower_mean, x, y + 1);
      } else {
        cell->upper = quantise_colour(upper_mean, depth);
        cell->lower = quantise_colour(lower_mean, depth);
      }
      ++cell;
    }
  }
  grid.source.picture.assign(picture, picture + picture_size);
  grid.source.palette = palette;
  grid.source.layout = layout;
  grid.source.depth = depth;
  grid.source.glyphs = glyphs;
}

}  // namespace wj
