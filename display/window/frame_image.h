#pragma once
// The text screen as palette indices, for the window to scale like the picture: 0 where a cell is
// background, 1 where its glyph is lit (build_text_colour_table gives the two colours). The
// picture needs no such step: its indices are the display's video memory itself.
#include <cstddef>
#include <cstdint>

#include "display/display.h"

namespace wj {

inline constexpr int text_image_width = TextScreen::columns * 8;  // 640
inline constexpr int text_image_height = TextScreen::rows * 16;   // 400

// text_image_width x text_image_height indices, pitch in bytes.
void draw_text_screen(const TextScreen& text, std::uint8_t* indices, std::size_t pitch);

}  // namespace wj
