#pragma once
// The text screen as an image of two indices, for a device to colour and scale as it shows the
// picture: 0 where a cell is background, 1 where its glyph is lit, every cell one glyph of the
// console font.
#include <cstddef>
#include <cstdint>

#include "display/console_font/font.h"
#include "display/display.h"

namespace wj {

inline constexpr int text_image_width = TextScreen::columns * glyph_width;  // 640
inline constexpr int text_image_height = TextScreen::rows * glyph_height;  // 400

// text_image_width x text_image_height indices, pitch in bytes.
void draw_text_screen(const TextScreen& text, std::uint8_t* indices, std::size_t pitch);

}  // namespace wj
