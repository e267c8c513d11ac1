// The embedded console font, looked up by character byte, and the text screen drawn in it.
#include "display/console_font/font.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "display/console_font/text_image.h"

namespace wj {
namespace {

bool blank(const Glyph& glyph) {
  for (std::uint8_t row : glyph) {
    if (row) return false;
  }
  return true;
}

TEST(Font, EveryPrintableCharacterHasItsOwnGlyph) {
  std::set<Glyph> seen;
  for (int c = 0x21; c <= 0x7E; ++c) {
    const Glyph& glyph = glyph_for(static_cast<unsigned char>(c));
    EXPECT_FALSE(blank(glyph)) << static_cast<char>(c);
    EXPECT_TRUE(seen.insert(glyph).second) << static_cast<char>(c) << " looks like another character";
  }
  EXPECT_TRUE(blank(glyph_for(' ')));
}

TEST(Font, GlyphsFollowTheUnicodeTableNotTheFileOrder) {
  // The font file need not hold its glyphs in code order; the letters must still read right.
  // 'l' and 'I' share a stem; '.' lights only its lowest rows; '-' only the middle.
  const Glyph& dot = glyph_for('.');
  const Glyph& dash = glyph_for('-');
  EXPECT_EQ(dot[0] | dot[1] | dot[2] | dot[3] | dot[4] | dot[5] | dot[6] | dot[7], 0);
  EXPECT_EQ(dash[0] | dash[1] | dash[2] | dash[3] | dash[13] | dash[14] | dash[15], 0);
  EXPECT_FALSE(blank(glyph_for(static_cast<unsigned char>(0xE9))));  // e acute, read as Latin-1
  EXPECT_NE(glyph_for(static_cast<unsigned char>(0xE9)), glyph_for('e'));
}

TEST(TextImage, GlyphsLightIndexOneOnBlackIndexZero) {
  TextScreen text{};
  text.cells.fill(' ');
  text.cells[0] = 'A';
  text.cells[TextScreen::columns * TextScreen::rows - 1] = '-';
  std::vector<std::uint8_t> image(static_cast<std::size_t>(text_image_width * text_image_height), 9);
  draw_text_screen(text, image.data(), text_image_width);
  const Glyph& a = glyph_for('A');
  for (int line = 0; line < glyph_height; ++line) {
    for (int bit = 0; bit < glyph_width; ++bit) {
      EXPECT_EQ(image[static_cast<std::size_t>(line * text_image_width + bit)], (a[line] >> (7 - bit)) & 1);
    }
  }
  long lit = 0;
  for (std::uint8_t i : image) {
    ASSERT_LE(i, 1);
    lit += i;
  }
  long lit_in_glyphs = 0;
  for (const char c : {'A', '-'}) {
    for (std::uint8_t row : glyph_for(static_cast<unsigned char>(c))) lit_in_glyphs += __builtin_popcount(row);
  }
  EXPECT_EQ(lit, lit_in_glyphs);
}

}  // namespace
}  // namespace wj
