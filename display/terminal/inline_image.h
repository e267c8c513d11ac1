#pragma once
// The picture as an inline image of OSC 1337 (File=), the image protocol of iTerm2 that WezTerm,
// mintty and others take too.
//
// Each frame is the 320 x 200 picture as a PNG of palette indices (encode_indexed_png), sent in
// base64 in one sequence and shown at the cursor over a rectangle of cells, which the terminal
// scales it to without keeping its own proportions (the rectangle is 4:3 already). The cursor does
// not move; a new frame over the same cells replaces the one before. Pure: the caller writes.
#include <cstdint>
#include <string>

#include "display/display.h"

namespace wj {

struct InlinePlacement {
  int columns, rows;  // the cells the picture covers; the cursor stands at their top-left
};

// Appends the frame. Returns the size of the PNG sent, 0 when it could not be made (nothing appended).
std::size_t append_inline_image(const std::uint8_t* picture, const Palette& palette, const InlinePlacement& placement,
                                std::string& out);

}  // namespace wj
