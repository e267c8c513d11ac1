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

// Appends the image, width x height pixels (1 or more each).
void append_sixel_image(const std::uint8_t* picture, const Palette& palette, int width, int height, std::string& out);

}  // namespace wj
