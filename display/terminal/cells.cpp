#include "display/terminal/cells.h"

#include <algorithm>
#include <array>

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
  grid.place(layout.left, layout.top, layout.picture_columns, layout.picture_rows);
  std::array<Rgb, 256> colours;
  for (int i = 0; i < 256; ++i) {
    colours[i] = {widen_component(palette[i].red), widen_component(palette[i].green), widen_component(palette[i].blue)};
  }
  const int half_rows = layout.picture_rows * 2;
  for (int row = 0; row < layout.picture_rows; ++row) {
    for (int column = 0; column < layout.picture_columns; ++column) {
      const Span xs = span_of(column, layout.picture_columns, picture_width);
      TermColour halves[2];
      Rgb means[2];
      for (int half = 0; half < 2; ++half) {
        const Span ys = span_of(row * 2 + half, half_rows, picture_height);
        int red = 0, green = 0, blue = 0;
        for (int y = ys.first; y < ys.last; ++y) {
          const std::uint8_t* line = picture + y * picture_width;
          for (int x = xs.first; x < xs.last; ++x) {
            const Rgb& c = colours[line[x]];
            red += c.red;
            green += c.green;
            blue += c.blue;
          }
        }
        const int count = (ys.last - ys.first) * (xs.last - xs.first);
        const Rgb mean{static_cast<std::uint8_t>((red + count / 2) / count),
                       static_cast<std::uint8_t>((green + count / 2) / count),
                       static_cast<std::uint8_t>((blue + count / 2) / count)};
        halves[half] = quantise_colour(mean, depth);
        means[half] = mean;
      }
      if (glyphs == Glyphs::spaces) {
        const Rgb mean = mean_of(means[0], means[1]);
        const TermColour colour = quantise_colour(mean, depth);
        grid.at(column, row) = Cell{colour, colour, ' ', mean, mean};
      } else {
        grid.at(column, row) = Cell{halves[0], halves[1], 0, means[0], means[1]};
      }
    }
  }
}

}  // namespace wj
