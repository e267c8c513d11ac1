/*
 * Expands each character cell into a block of bytes, 0 or 1, one byte a pixel, by unpacking its
 * glyph's rows.
 */
#include "display/console_font/text_image.h"

#include "display/console_font/font.h"

namespace wj {

void draw_text_screen(const TextScreen& text, std::uint8_t* indices, std::size_t pitch) {
  for (int row = 0; row < TextScreen::rows; ++row) {
    for (int column = 0; column < TextScreen::columns; ++column) {
      const auto character = static_cast<unsigned char>(text.cells[row * TextScreen::columns + column]);
      const Glyph& glyph = glyph_for(character);
      for (int line = 0; line < glyph_height; ++line) {
        std::uint8_t* out = indices + static_cast<std::size_t>(row * glyph_height + line) * pitch +
                            static_cast<std::size_t>(column * glyph_width);
        // The leftmost pixel is the top bit, so a glyph row of 0xC0 gives 1, 1 and then six zeros.
        for (int bit = 0; bit < glyph_width; ++bit) out[bit] = (glyph[line] >> (7 - bit)) & 1;
      }
    }
  }
}

}  // namespace wj
