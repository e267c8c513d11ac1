#include "display/terminal/colour.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace wj {
namespace {

constexpr std::array<std::uint8_t, 6> cube_levels{0, 95, 135, 175, 215, 255};

// xterm's default values of the 16 ANSI colours.
constexpr std::array<Rgb, 16> ansi16_values{{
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

int nearest_cube_level(int value) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    if (std::abs(value - cube_levels[i]) < std::abs(value - cube_levels[best])) best = i;
  }
  return best;
}

int distance(Rgb a, Rgb b) { return colour_distance(a, b); }

}  // namespace

int colour_distance(Rgb a, Rgb b) {
  const int r = a.red - b.red;
  const int g = a.green - b.green;
  const int bl = a.blue - b.blue;
  return r * r + g * g + bl * bl;
}

Rgb colour_value(TermColour colour, ColourDepth depth) {
  if (colour == default_colour) return {0, 0, 0};
  switch (depth) {
    case ColourDepth::direct:
      return {static_cast<std::uint8_t>(colour >> 16 & 0xFF), static_cast<std::uint8_t>(colour >> 8 & 0xFF),
              static_cast<std::uint8_t>(colour & 0xFF)};
    case ColourDepth::indexed256:
      if (colour < 16) return ansi16_values[colour];
      if (colour >= 232) {
        const auto grey = static_cast<std::uint8_t>(8 + 10 * (colour - 232));
        return {grey, grey, grey};
      }
      return {cube_levels[(colour - 16) / 36], cube_levels[(colour - 16) / 6 % 6], cube_levels[(colour - 16) % 6]};
    case ColourDepth::ansi16: return ansi16_values[colour & 15];
  }
  return {0, 0, 0};
}

void append_number(unsigned value, std::string& out) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) out += digits[--n];
}

ColourDepth choose_colour_depth(const char* colorterm, bool terminfo_direct, int terminfo_colours) {
  if (colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    return ColourDepth::direct;
  }
  if (terminfo_direct || terminfo_colours >= 0x1000000) return ColourDepth::direct;
  if (terminfo_colours >= 256) return ColourDepth::indexed256;
  return ColourDepth::ansi16;
}

std::uint8_t nearest_xterm256(Rgb colour) {
  const int r = nearest_cube_level(colour.red);
  const int g = nearest_cube_level(colour.green);
  const int b = nearest_cube_level(colour.blue);
  const Rgb cube{cube_levels[r], cube_levels[g], cube_levels[b]};
  // The grey ramp 232..255 runs 8, 18, .., 238; take the step nearest the mean.
  const int mean = (colour.red + colour.green + colour.blue) / 3;
  const int step = mean < 8 ? 0 : (mean > 238 ? 23 : (mean - 8 + 5) / 10);
  const auto grey_value = static_cast<std::uint8_t>(8 + 10 * step);
  const Rgb grey{grey_value, grey_value, grey_value};
  if (distance(colour, grey) < distance(colour, cube)) return static_cast<std::uint8_t>(232 + step);
  return static_cast<std::uint8_t>(16 + 36 * r + 6 * g + b);
}

std::uint8_t nearest_ansi16(Rgb colour) {
  int best = 0;
  for (int i = 1; i < 16; ++i) {
    if (distance(colour, ansi16_values[i]) < distance(colour, ansi16_values[best])) best = i;
  }
  return static_cast<std::uint8_t>(best);
}

TermColour quantise_colour(Rgb colour, ColourDepth depth) {
  switch (depth) {
    case ColourDepth::direct:
      return static_cast<TermColour>(colour.red) << 16 | static_cast<TermColour>(colour.green) << 8 | colour.blue;
    case ColourDepth::indexed256: return nearest_xterm256(colour);
    case ColourDepth::ansi16: return nearest_ansi16(colour);
  }
  return default_colour;
}

void append_colour_parameters(TermColour colour, ColourDepth depth, bool background, std::string& out) {
  if (colour == default_colour) {
    out += background ? "49" : "39";
    return;
  }
  switch (depth) {
    case ColourDepth::direct:
      out += background ? "48;2;" : "38;2;";
      append_number(colour >> 16 & 0xFF, out);
      out += ';';
      append_number(colour >> 8 & 0xFF, out);
      out += ';';
      append_number(colour & 0xFF, out);
      return;
    case ColourDepth::indexed256:
      out += background ? "48;5;" : "38;5;";
      append_number(colour, out);
      return;
    case ColourDepth::ansi16:
      append_number((colour < 8 ? (background ? 40 : 30) : (background ? 100 : 90)) + colour % 8, out);
      return;
  }
}

}  // namespace wj
