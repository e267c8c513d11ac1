#include "display/console_font/font.h"

#include <cstddef>

namespace wj {

// Written by embed_font.cmake: the decompressed PSF1 file.
extern const std::uint8_t console_font_psf[];
extern const std::size_t console_font_psf_size;

namespace {

// PSF1: 2 magic bytes, a mode byte, the glyph height; then the glyphs; then, when the mode says
// so, one list of little-endian UCS-2 values per glyph, each ended by 0xFFFF. 0xFFFE starts the
// glyph's multi-character sequences, which a byte never maps to.
constexpr int header_size = 4;
constexpr std::uint8_t mode_512 = 0x01;
constexpr std::uint8_t mode_has_table = 0x02 | 0x04;
constexpr unsigned list_end = 0xFFFF;
constexpr unsigned sequences_start = 0xFFFE;

struct Font {
  std::array<Glyph, 256> by_byte{};  // all rows 0 where the font has no glyph
};

Font read_font() {
  Font font;
  const std::uint8_t* psf = console_font_psf;
  const std::uint8_t mode = psf[2];
  const std::size_t glyph_count = (mode & mode_512) ? 512 : 256;
  auto copy_glyph = [&](std::size_t glyph, unsigned code_point) {
    if (code_point > 0xFF) return;
    const std::uint8_t* rows = psf + header_size + glyph * glyph_height;
    for (int r = 0; r < glyph_height; ++r) font.by_byte[code_point][r] = rows[r];
  };
  if (!(mode & mode_has_table)) {  // glyphs in code order
    for (unsigned c = 0; c < 256; ++c) copy_glyph(c, c);
    return font;
  }
  std::size_t at = header_size + glyph_count * glyph_height;
  for (std::size_t glyph = 0; glyph < glyph_count && at + 1 < console_font_psf_size; ++glyph) {
    bool in_sequences = false;
    while (at + 1 < console_font_psf_size) {
      const unsigned value = psf[at] | static_cast<unsigned>(psf[at + 1]) << 8;
      at += 2;
      if (value == list_end) break;
      if (value == sequences_start) in_sequences = true;
      if (!in_sequences) copy_glyph(glyph, value);
    }
  }
  return font;
}

}  // namespace

const Glyph& glyph_for(unsigned char character) {
  static const Font font = read_font();
  return font.by_byte[character];
}

}  // namespace wj
