#pragma once
// The display drawn as 32-bit pixels (0xAARRGGBB), row by row, for the window to scale and show.
#include <cstddef>
#include <cstdint>

#include "display/display.h"

namespace wj {

inline constexpr int text_image_width = TextScreen::columns * 8;  // 640
inline constexpr int text_image_height = TextScreen::rows * 16;   // 400

// The picture through the palette: picture_width x picture_height pixels, pitch in pixels.
void draw_picture(const Display& display, std::uint32_t* pixels, std::size_t pitch);

// The text screen, light grey on black: text_image_width x text_image_height pixels.
void draw_text_screen(const TextScreen& text, std::uint32_t* pixels, std::size_t pitch);

}  // namespace wj
