/*
 * Turns a terminal's size and its answers into the places where a picture can be drawn. A caller
 * first gets a cell shape from cell_shape_of, then hands it to fit_geometry, which works out the
 * half-block, sixel and scaled-image layouts together. No state is kept between calls, and a
 * layout without room comes back with zero sizes for fits() to reject.
 */
#include "display/terminal/terminal_geometry.h"

#include <algorithm>

namespace wj {
namespace {

constexpr CellShape fallback_cell{1, 2};  // most terminals' cells are about twice as tall as wide
constexpr int band_height = 6;            // sixel rows
constexpr int smallest_sixel_side = 16;   // pixels: a smaller picture is not worth showing  // most terminals' cells are about twice as tall as wide

CellShape shape_or_fallback(CellShape cell) { return cell.known() ? cell : fallback_cell; }

}  // namespace

CellShape cell_shape_of(const TerminalSize& size, const TerminalAnswers& answers) {
  // At least one pixel per cell is required, so neither quotient can come out as 0 and the shape
  // returned is known.
  if (size.columns > 0 && size.rows > 0 && size.pixel_width >= size.columns && size.pixel_height >= size.rows) {
    return {size.pixel_width / size.columns, size.pixel_height / size.rows};
  }
  if (answers.cell_width > 0 && answers.cell_height > 0) return {answers.cell_width, answers.cell_height};
  if (size.columns > 0 && size.rows > 0 && answers.pixel_width >= size.columns && answers.pixel_height >= size.rows) {
    return {answers.pixel_width / size.columns, answers.pixel_height / size.rows};
  }
  return {};
}

SixelArea fit_sixel_area(int columns, int rows, CellShape cell) {
  SixelArea area;
  if (columns <= 0 || rows <= 1 || !cell.known()) return area;
  // Widened before multiplying: two values near 65535 would overflow an int.
  const long long room_width = static_cast<long long>(columns) * cell.width;
  const long long room_height = static_cast<long long>(rows - 1) * cell.height;
  long long width = std::min({room_width, room_height * 4 / 3, static_cast<long long>(largest_sixel_width),
                              static_cast<long long>(largest_sixel_height) * 4 / 3});
  // Rounded down to whole bands, then the width is taken again from the height; a multiple of 6
  // divides by 3 exactly, so 4:3 holds. With 80 x 24 cells of 10 x 20, width 613 gives height 456
  // and width 608.
  const long long height = width * 3 / 4 / band_height * band_height;
  width = height * 4 / 3;
  if (width < smallest_sixel_side || height < smallest_sixel_side) return area;
  area.width = static_cast<int>(width);
  area.height = static_cast<int>(height);
  // Half the spare width, cut down to a whole cell: 96 pixels over 10 make column 9.
  area.left = static_cast<int>((room_width - width) / 2 / cell.width);
  area.top = static_cast<int>((room_height - height) / 2 / cell.height);
  return area;
}

CellRect fit_image_cells(int columns, int rows, CellShape cell) {
  const CellShape shape = shape_or_fallback(cell);
  CellRect rect;
  if (columns <= 0 || rows <= 1) return rect;
  const long long width = shape.width, height = shape.height;
  // rows r and columns c with c * width : r * height = 4 : 3, as many rows as fit.
  long long r = std::min<long long>(rows - 1, columns * width * 3 / (4 * height));
  // For 23 rows of 10 x 20 cells, 3710 / 60 gives 61 columns.
  long long c = (r * height * 8 + width * 3) / (width * 6);  // rounded to the nearest
  if (c > columns) c = columns;
  if (r <= 0 || c <= 0) return rect;
  rect.columns = static_cast<int>(c);
  rect.rows = static_cast<int>(r);
  rect.left = (columns - rect.columns) / 2;
  rect.top = (rows - 1 - rect.rows) / 2;
  return rect;
}

TerminalGeometry fit_geometry(const TerminalSize& size, CellShape cell) {
  const CellShape shape = shape_or_fallback(cell);
  TerminalGeometry geometry;
  geometry.cells = fit_picture(size.columns, size.rows, shape.width, shape.height);
  if (cell.known()) {
    geometry.sixel = fit_sixel_area(size.columns, size.rows, cell);
  }
  geometry.image = fit_image_cells(size.columns, size.rows, cell);
  return geometry;
}

}  // namespace wj
