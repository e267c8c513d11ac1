#pragma once
// Colours as a terminal is told them: 24-bit, the xterm 256-colour palette or the 16 ANSI colours.
//
// A TermColour is the value a terminal gets for one colour at the chosen depth: 0xRRGGBB for
// direct colour, an index 16..255 for 256 colours, 0..15 for 16 colours. Two cells whose colours
// quantise alike look alike, so the diff compares these values.
#include <cstdint>
#include <string>

namespace wj {

enum class ColourDepth : std::uint8_t { direct, indexed256, ansi16 };

struct Rgb {
  std::uint8_t red, green, blue;  // 0..255
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

using TermColour = std::uint32_t;
inline constexpr TermColour default_colour = 0xFFFFFFFF;  // the terminal's own foreground or background

// The depth for a terminal: COLORTERM ("truecolor", "24bit"), then what its terminfo entry says
// (direct colour flag, number of colours; -1 when unknown).
ColourDepth choose_colour_depth(const char* colorterm, bool terminfo_direct, int terminfo_colours);

// Squared distance between two colours in RGB.
int colour_distance(Rgb a, Rgb b);

// The RGB value a terminal shows for a colour of the depth (xterm's values for indexed colours).
Rgb colour_value(TermColour colour, ColourDepth depth);

// Nearest colour at the depth: exact for direct colour, perceptual for 256, RGB distance for 16.
TermColour quantise_colour(Rgb colour, ColourDepth depth);
// 16..255, the 6x6x6 cube and the grey ramp: the entry that looks nearest (Oklab, with hue weighed
// above lightness), looked up in a table of 6 bits a component built on first use.
std::uint8_t nearest_xterm256(Rgb colour);
std::uint8_t nearest_ansi16(Rgb colour);  // 0..15, with xterm's default values

// Appends the SGR parameters that set the foreground or background, e.g. "38;2;255;0;0".
void append_colour_parameters(TermColour colour, ColourDepth depth, bool background, std::string& out);

// Appends value in decimal, as escape sequences want their numbers.
void append_number(unsigned value, std::string& out);

}  // namespace wj
