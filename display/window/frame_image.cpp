/*
 * Turns the display's palette picture and its text screen into opaque 32-bit pixels in a buffer
 * the caller owns. Both functions write each pixel of their image, and both count pitch in pixels,
 * not bytes. They share no state, so they can be called in any order.
 */
#include "display/window/frame_image.h"

#include <array>

#include "display/widen.h"
#include "display/window/font.h"

namespace wj {
namespace {

constexpr std::uint32_t opaque = 0xFF000000;
constexpr std::uint32_t text_foreground = opaque | 0xAAAAAA;  // the PC's light grey
constexpr std::uint32_t text_background = opaque;

}  // namespace

// The 256 palette entries are widened once up front, so each pixel costs one table lookup.
void draw_picture(const Display& display, std::uint32_t* pixels, std::size_t pitch) {
  std::array<std::uint32_t, 256> colours;
  for (std::size_t i = 0; i < colours.size(); ++i) {
    colours[i] = opaque | widen_colour(display.palette[i]);
  }
  const std::uint8_t* index = display.memory.data();
  for (int y = 0; y < picture_height; ++y) {
    std::uint32_t* row = pixels + static_cast<std::size_t>(y) * pitch;
    for (int x = 0; x < picture_width; ++x) row[x] = colours[*index++];
  }
}

void draw_text_screen(const TextScreen& text, std::uint32_t* pixels, std::size_t pitch) {
  for (int row = 0; row < TextScreen::rows; ++row) {
    for (int column = 0; column < TextScreen::columns; ++column) {
      // Through unsigned char, as a plain char may be signed and codes from 128 up would turn
      // negative.
      const auto character = static_cast<unsigned char>(text.cells[row * TextScreen::columns + column]);
      const Glyph& glyph = glyph_for(character);
      for (int line = 0; line < glyph_height; ++line) {
        std::uint32_t* out = pixels + static_cast<std::size_t>(row * glyph_height + line) * pitch +
                             static_cast<std::size_t>(column * glyph_width);
        for (int bit = 0; bit < glyph_width; ++bit) {
          // The top bit is the leftmost pixel: a glyph line of 0xC0 lights the first two.
          out[bit] = (glyph[line] & (0x80 >> bit)) ? text_foreground : text_background;
        }
      }
    }
  }
}

}  // namespace wj
