#pragma once
// The picture as a sixel image, scaled to a rectangle of pixels of the terminal.
//
// The image defines, in its own colour registers, only the palette entries the picture uses, and
// paints every pixel: each band of six rows is written one colour at a time, from the first to
// the last column that colour has in the band, with runs of a sixel as "!count". The picture is
// scaled by whole pixels (the nearest picture pixel), so no colours are mixed. Pure.
#include <cstdint>
#include <string>

#include "display/display.h"

namespace wj {

// Where the image goes: its top-left cell (0-based) and its size in pixels.
struct SixelArea {
  int left = 0, top = 0;
  int width = 0, height = 0;  // 0 x 0 when the terminal is too small or its pixel size unknown
  bool fits() const { return width > 0; }
};

// The largest 4:3 area on a terminal of columns x rows cells and pixel_width x pixel_height pixels,
// centred on whole cells, above the last row (a sixel that reaches the last row scrolls the
// screen) and a whole number of bands high.
SixelArea fit_sixel_area(int columns, int rows, int pixel_width, int pixel_height);

// Appends the image, width x height pixels (1 or more each).
void append_sixel_image(const std::uint8_t* picture, const Palette& palette, int width, int height, std::string& out);

}  // namespace wj
