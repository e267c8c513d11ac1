#pragma once
// The picture as terminal cells: where it goes on a terminal of a given size, and the colours of
// its half-block cells.
//
// A cell shows two pixels of its own, the upper in the foreground of U+2580 and the lower in the
// background. The picture keeps its 4:3 shape in the cell's real proportions (cell_width x
// cell_height pixels, as the terminal tells), as large as fits and centred, up to one half cell per
// pixel row and one cell per pixel column (a larger picture would only repeat pixels); each half
// cell takes the average colour of the block of picture pixels it covers. The grids hold only the
// cells drawn (the picture, or the too-small message), so their size does not grow with the
// terminal's: any size up to 65535 x 65535 takes at most largest_picture_rows x
// largest_picture_columns cells.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "display/display.h"
#include "display/terminal/capability.h"
#include "display/terminal/colour.h"

namespace wj {

inline constexpr int smallest_picture_columns = 16;
inline constexpr int smallest_picture_rows = 6;
inline constexpr int largest_picture_rows = picture_height / 2;                  // 100
inline constexpr int largest_picture_columns = picture_width;                   // 320

struct Layout {
  int columns = 0, rows = 0;             // the terminal
  int picture_columns = 0, picture_rows = 0;  // 0 x 0 when the terminal is too small
  int left = 0, top = 0;                 // the picture's top-left cell, 0-based
  bool fits() const { return picture_columns > 0; }
  friend bool operator==(const Layout&, const Layout&) = default;
};

// Cells of any shape from 1 x 1 to 65535 x 65535 pixels; twice as tall as wide by default.
Layout fit_picture(int columns, int rows, int cell_width = 1, int cell_height = 2);

// What one cell shows: a half block in two colours, or a character in the default colours.
struct Cell {
  TermColour upper = default_colour;  // foreground
  TermColour lower = default_colour;  // background
  char text = ' ';                    // 0: the half block
  Rgb upper_mean{}, lower_mean{};     // of a half block: the averages its colours were chosen for
  friend bool operator==(const Cell&, const Cell&) = default;
};

// What a grid was last rendered from: a render from the same palette, layout, depth and glyphs
// works out again only the cells whose pixels changed.
struct RenderSource {
  std::vector<std::uint8_t> picture;  // empty: nothing to compare with
  Palette palette{};
  Layout layout;
  ColourDepth depth = ColourDepth::ansi16;
  Glyphs glyphs = Glyphs::half_blocks;
};

// A rectangle of cells placed on the terminal at (left, top), 0-based.
//
// Renders are numbered, each with a number of its own (0: none). A grid that render_cells filled
// holds its render's number, the number of the render before when the cells marked in unchanged
// are as that one left them (else 0), and what it was rendered from. A grid that append_frame
// brought to a render holds that render's number in matched (0 once placed), so the next frame
// passes over the cells unchanged since without looking at them.
struct CellGrid {
  int left = 0, top = 0;
  int columns = 0, rows = 0;
  std::vector<Cell> cells;  // row-major
  std::uint64_t render = 0, previous_render = 0, matched = 0;
  std::vector<std::uint8_t> unchanged;  // 1 for a cell as the previous render left it
  RenderSource source;
  void place(int new_left, int new_top, int new_columns, int new_rows, Cell fill = {});
  std::size_t index_of(int column, int row) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(column);
  }
  Cell& at(int column, int row) { return cells[index_of(column, row)]; }
  const Cell& at(int column, int row) const { return cells[index_of(column, row)]; }
};

// What stands in for the picture on a terminal too small for it: the longest of the forms that
// fits the width, each saying the size needed; "!" when not even the shortest fits.
std::string_view too_small_message(int columns);

// Fills grid with the picture through the palette, placed where the layout puts it, or with the
// too-small message centred when the picture does not fit. With Glyphs::spaces each cell is a
// space in the background colour of both its halves' average.
void render_cells(const std::uint8_t* picture, const Palette& palette, const Layout& layout, ColourDepth depth,
                  CellGrid& grid, Glyphs glyphs = Glyphs::half_blocks);

}  // namespace wj
