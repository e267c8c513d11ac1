#pragma once
// The picture as terminal cells: where it goes on a terminal of a given size, and the colours of
// its half-block cells.
//
// A cell is twice as tall as wide and shows two pixels of its own, the upper in the foreground of
// U+2580 and the lower in the background. The picture keeps its 4:3 shape, as large as fits and
// centred; each half cell takes the average colour of the block of picture pixels it covers.
#include <cstdint>
#include <vector>

#include "display/display.h"
#include "display/terminal/colour.h"

namespace wj {

inline constexpr int smallest_picture_columns = 16;
inline constexpr int smallest_picture_rows = 6;

struct Layout {
  int columns = 0, rows = 0;             // the terminal
  int picture_columns = 0, picture_rows = 0;  // 0 x 0 when the terminal is too small
  int left = 0, top = 0;                 // the picture's top-left cell, 0-based
  bool fits() const { return picture_columns > 0; }
};

Layout fit_picture(int columns, int rows);

// What one cell shows: a half block in two colours, or a character in the default colours.
struct Cell {
  TermColour upper = default_colour;  // foreground
  TermColour lower = default_colour;  // background
  char text = ' ';                    // 0: the half block
  Rgb upper_mean{}, lower_mean{};     // of a half block: the averages its colours were chosen for
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct CellGrid {
  int columns = 0, rows = 0;
  std::vector<Cell> cells;  // row-major
  void resize(int new_columns, int new_rows, Cell fill = {});
  Cell& at(int column, int row) { return cells[static_cast<std::size_t>(row * columns + column)]; }
  const Cell& at(int column, int row) const { return cells[static_cast<std::size_t>(row * columns + column)]; }
};

inline constexpr const char* too_small_message = "terminal too small";

// Fills grid (resized to the layout's terminal) with the picture through the palette, or with the
// too-small message centred when the picture does not fit.
void render_cells(const std::uint8_t* picture, const Palette& palette, const Layout& layout, ColourDepth depth,
                  CellGrid& grid);

}  // namespace wj
