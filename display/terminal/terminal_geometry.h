#pragma once
// Where the picture goes on a terminal, from the terminal's size in cells and the size of one cell
// in pixels.
//
// The cell's size comes from the terminal's size as the kernel holds it (TIOCGWINSZ's pixel
// fields) where the terminal fills those in; else from its answer to CSI 16 t (a cell in pixels);
// else from its answer to CSI 14 t (the text area) over its cells; it is unknown (0 x 0) when
// nothing tells. Every layout keeps the picture 4:3 in pixels: the half-block cells by the cell's
// real shape (1:2 where unknown), the sixel image in the terminal's own pixels, and the images that
// the terminal scales (kitty, inline images) over whole cells. Any field up to 65535 works out
// without overflow. Pure.
#include "display/display.h"
#include "display/terminal/cells.h"
#include "display/terminal/terminal_answers.h"

namespace wj {

// As TIOCGWINSZ gives it; each field 0..65535, 0 when not told.
struct TerminalSize {
  int columns = 0, rows = 0;
  int pixel_width = 0, pixel_height = 0;  // the text area
  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

struct CellShape {
  int width = 0, height = 0;  // pixels; 0 x 0 when unknown
  bool known() const { return width > 0 && height > 0; }
  friend bool operator==(const CellShape&, const CellShape&) = default;
};

CellShape cell_shape_of(const TerminalSize& size, const TerminalAnswers& answers);

// A rectangle of whole cells, 0-based.
struct CellRect {
  int left = 0, top = 0;
  int columns = 0, rows = 0;  // 0 x 0 when the terminal is too small
  bool fits() const { return columns > 0 && rows > 0; }
};

// Where a sixel image goes: its top-left cell (0-based) and its size in pixels.
struct SixelArea {
  int left = 0, top = 0;
  int width = 0, height = 0;  // 0 x 0 when the terminal is too small or its cell size unknown
  bool fits() const { return width > 0; }
};

// A sixel image is never larger than this: the picture 12 times over (a 4K screen's width, more than
// its height). Every pixel of it repeats a picture pixel; a larger one would only cost time.
inline constexpr int largest_sixel_width = 12 * picture_width;    // 3840
inline constexpr int largest_sixel_height = 12 * picture_height;  // 2400

// The largest 4:3 area of a terminal of columns x rows cells of the given size, centred on whole
// cells, above the last row (a sixel that reaches the last row scrolls the screen), a whole number
// of bands high and at most largest_sixel_width x largest_sixel_height.
SixelArea fit_sixel_area(int columns, int rows, CellShape cell);

// The largest 4:3 rectangle of whole cells above the last row, centred; cells taken as 1:2 when
// their shape is unknown.
CellRect fit_image_cells(int columns, int rows, CellShape cell);

struct TerminalGeometry {
  Layout cells;     // the half-block picture
  SixelArea sixel;  // the sixel image: none when the cell's size is unknown
  CellRect image;   // the cells a scaled image covers
};

TerminalGeometry fit_geometry(const TerminalSize& size, CellShape cell);

}  // namespace wj
