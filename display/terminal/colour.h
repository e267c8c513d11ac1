#pragma once
// Colours as a terminal is told them: 24-bit, the xterm 256-colour palette or the 16 ANSI colours.
//
// A TermColour is the value a terminal gets for one colour at the chosen depth: 0xRRGGBB for
// direct colour, an index 16..255 for 256 colours, 0..15 for 16 colours. Two cells whose colours
// quantise alike look alike, so the diff compares these values.
#include <array>
#include <cstddef>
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
inline int colour_distance(Rgb a, Rgb b) {
  const int r = a.red - b.red, g = a.green - b.green, bl = a.blue - b.blue;
  return r * r + g * g + bl * bl;
}

// xterm's default values of the 256 indexed colours: the 16 ANSI colours, the 6x6x6 cube of levels
// 0, 95, 135, 175, 215, 255 and 24 greys from 8 to 238.
inline constexpr std::array<Rgb, 256> xterm_values = [] {
  constexpr std::array<Rgb, 16> ansi{{
      {0, 0, 0},        // 0 black
      {205, 0, 0},      // 1 red
      {0, 205, 0},      // 2 green
      {205, 205, 0},    // 3 yellow
      {0, 0, 238},      // 4 blue
      {205, 0, 205},    // 5 magenta
      {0, 205, 205},    // 6 cyan
      {229, 229, 229},  // 7 white
      {127, 127, 127},  // 8 bright black
      {255, 0, 0},      // 9 bright red
      {0, 255, 0},      // 10 bright green
      {255, 255, 0},    // 11 bright yellow
      {92, 92, 255},    // 12 bright blue
      {255, 0, 255},    // 13 bright magenta
      {0, 255, 255},    // 14 bright cyan
      {255, 255, 255},  // 15 bright white
  }};
  constexpr std::uint8_t levels[6] = {0, 95, 135, 175, 215, 255};
  std::array<Rgb, 256> values{};
  for (std::size_t i = 0; i < 16; ++i) values[i] = ansi[i];
  for (std::size_t i = 16; i < 232; ++i) values[i] = {levels[(i - 16) / 36], levels[(i - 16) / 6 % 6], levels[(i - 16) % 6]};
  for (std::size_t i = 232; i < 256; ++i) {
    const auto grey = static_cast<std::uint8_t>(8 + 10 * (i - 232));
    values[i] = {grey, grey, grey};
  }
  return values;
}();

// The RGB value a terminal shows for a colour of the depth (xterm's values for indexed colours);
// black for the default colour.
inline Rgb colour_value(TermColour colour, ColourDepth depth) {
  if (colour == default_colour) return {0, 0, 0};
  switch (depth) {
    case ColourDepth::direct:
      return {static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
              static_cast<std::uint8_t>(colour)};
    case ColourDepth::indexed256: return xterm_values[colour & 255];
    case ColourDepth::ansi16: return xterm_values[colour & 15];
  }
  return {0, 0, 0};
}

// 16..255, the 6x6x6 cube and the grey ramp: the entry that looks nearest (Oklab, with hue weighed
// above lightness), looked up in a table of 6 bits a component built on first use.
std::uint8_t nearest_xterm256(Rgb colour);

// The 16 ANSI colours (xterm's default values) as a pattern of two of them that, seen from a
// little way off, looks most like the colour: first and second, and how many of every 16 half
// cells show second (0..16). Mixed as light mixes (in linear RGB) and judged in Oklab, with the
// pair's own difference weighed in, since a pattern of far colours looks like noise: so a dark
// glow becomes black with a few cells of its own hue rather than a bright far hue, and an orange
// red and yellow. Looked up in a table of 5 bits a component built on first use.
struct AnsiMix {
  std::uint8_t first, second, share;
};
AnsiMix ansi16_mix(Rgb colour);
inline constexpr int ansi16_shares = 16;

// The colour of the mix that the half cell at column x, half row y shows: an ordered pattern
// (a 4 x 4 Bayer matrix), so that a colour that stays keeps its cells, and shares between spread
// evenly.
inline std::uint8_t dithered_ansi16(Rgb colour, int x, int y) {
  constexpr std::uint8_t thresholds[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  const AnsiMix mix = ansi16_mix(colour);
  return mix.share > thresholds[y & 3][x & 3] ? mix.second : mix.first;
}

// The colour of the mix that most of its half cells show.
inline std::uint8_t nearest_ansi16(Rgb colour) {
  const AnsiMix mix = ansi16_mix(colour);
  return mix.share * 2 > ansi16_shares ? mix.second : mix.first;
}

// Nearest colour at the depth: exact for direct colour, perceptual for 256, RGB distance for 16.
inline TermColour quantise_colour(Rgb colour, ColourDepth depth) {
  switch (depth) {
    case ColourDepth::direct:
      return static_cast<TermColour>(colour.red) << 16 | static_cast<TermColour>(colour.green) << 8 | colour.blue;
    case ColourDepth::indexed256: return nearest_xterm256(colour);
    case ColourDepth::ansi16: return nearest_ansi16(colour);
  }
  return default_colour;
}

// A colour in the Oklab space: lightness 0..1 and two opponent axes, where equal distances look
// about equally different; the Euclidean distance between two is their ΔE.
struct Oklab {
  float lightness, a, b;
};
Oklab to_oklab(Rgb colour);
float oklab_difference(Rgb x, Rgb y);

// Appends the SGR parameters that set the foreground or background, e.g. "38;2;255;0;0".
void append_colour_parameters(TermColour colour, ColourDepth depth, bool background, std::string& out);
// The same written at at; returns the end. The parameters take at most 16 bytes, but up to
// colour_parameters_room after at may be written over.
inline constexpr std::size_t colour_parameters_room = 20;
char* put_colour_parameters(TermColour colour, ColourDepth depth, bool background, char* at);

// The number of decimal digits of value.
constexpr std::size_t digit_count(unsigned value) {
  std::size_t n = 1;
  for (; value >= 1000; value /= 1000) n += 3;
  return n + (value >= 10) + (value >= 100);
}

// The number of decimal digits of each value of a byte, looked up.
inline constexpr std::array<std::uint8_t, 256> byte_digit_counts = [] {
  std::array<std::uint8_t, 256> counts{};
  for (unsigned value = 0; value < 256; ++value) counts[value] = static_cast<std::uint8_t>(digit_count(value));
  return counts;
}();

// The size of what append_colour_parameters appends, without appending it.
inline std::size_t colour_parameters_size(TermColour colour, ColourDepth depth, bool background) {
  if (colour == default_colour) return 2;
  switch (depth) {
    case ColourDepth::direct:  // "38;2;" and three numbers with ';' between
      return std::size_t{7} + byte_digit_counts[colour >> 16 & 0xFF] + byte_digit_counts[colour >> 8 & 0xFF] +
             byte_digit_counts[colour & 0xFF];
    case ColourDepth::indexed256: return 5 + byte_digit_counts[colour & 0xFF];  // "38;5;" and the index
    case ColourDepth::ansi16: return background && colour >= 8 ? 3 : 2;  // 30..37, 40..47, 90..97, 100..107
  }
  return 0;
}

// Appends value in decimal, as escape sequences want their numbers.
void append_number(unsigned value, std::string& out);

}  // namespace wj
