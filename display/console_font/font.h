#pragma once
// The text screen's font: 8 x 16 glyphs from the console font embedded at build time.
//
// A character byte is read as Latin-1 (ASCII below 0x80) and looked up in the font's Unicode
// table; bytes the font has no glyph for show blank.
#include <array>
#include <cstdint>

namespace wj {

inline constexpr int glyph_width = 8;
inline constexpr int glyph_height = 16;

// Row r of a glyph has its leftmost pixel in the top bit.
using Glyph = std::array<std::uint8_t, glyph_height>;

const Glyph& glyph_for(unsigned char character);

}  // namespace wj
