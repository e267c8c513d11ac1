#include "display/terminal/colour.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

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

// A colour in the Oklab space: lightness and two opponent axes, where equal distances look about
// equally different.
struct Lab {
  float lightness, a, b;
};

float linear_component(std::uint8_t value) {
  const float v = static_cast<float>(value) / 255.0f;
  return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

Lab to_lab(Rgb colour) {
  const float r = linear_component(colour.red), g = linear_component(colour.green), b = linear_component(colour.blue);
  const float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
  const float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
  const float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
  return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
          1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
          0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

// How different two colours look, with a change of hue weighed three times a change of lightness
// or chroma: the palette's few entries then keep a glow's hue (orange stays orange instead of
// turning olive or pink), at the price of a step in brightness.
constexpr float hue_weight = 3.0f;

float perceptual_distance(const Lab& x, const Lab& y) {
  const float d_lightness = x.lightness - y.lightness;
  const float d_chroma = std::hypot(x.a, x.b) - std::hypot(y.a, y.b);
  const float d_a = x.a - y.a, d_b = x.b - y.b;
  const float d_hue_squared = std::max(0.0f, d_a * d_a + d_b * d_b - d_chroma * d_chroma);
  return d_lightness * d_lightness + d_chroma * d_chroma + hue_weight * d_hue_squared;
}

Rgb xterm256_value(int index) {
  if (index >= 232) {
    const auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {grey, grey, grey};
  }
  return {cube_levels[(index - 16) / 36], cube_levels[(index - 16) / 6 % 6], cube_levels[(index - 16) % 6]};
}

// The perceptually nearest of entries 16..255 (the first 16 follow the terminal's theme) for every
// colour of 6 bits a component, searched among the cube entries within a level of the colour on
// each axis and the grey steps near its mean.
std::vector<std::uint8_t> build_xterm256_table() {
  std::array<Lab, 256> entries{};
  for (int i = 16; i < 256; ++i) entries[static_cast<std::size_t>(i)] = to_lab(xterm256_value(i));
  std::vector<std::uint8_t> table(64 * 64 * 64);
  for (int key = 0; key < 64 * 64 * 64; ++key) {
    const auto widen = [](int six_bits) { return static_cast<std::uint8_t>(six_bits << 2 | six_bits >> 4); };
    const Rgb colour{widen(key >> 12), widen(key >> 6 & 63), widen(key & 63)};
    const Lab lab = to_lab(colour);
    int best = 16;
    float best_distance = std::numeric_limits<float>::max();
    const auto consider = [&](int index) {
      const float d = perceptual_distance(lab, entries[static_cast<std::size_t>(index)]);
      if (d < best_distance) {
        best_distance = d;
        best = index;
      }
    };
    const int r = nearest_cube_level(colour.red), g = nearest_cube_level(colour.green), b = nearest_cube_level(colour.blue);
    for (int dr = std::max(r - 1, 0); dr <= std::min(r + 1, 5); ++dr) {
      for (int dg = std::max(g - 1, 0); dg <= std::min(g + 1, 5); ++dg) {
        for (int db = std::max(b - 1, 0); db <= std::min(b + 1, 5); ++db) consider(16 + 36 * dr + 6 * dg + db);
      }
    }
    const int mean = (colour.red + colour.green + colour.blue) / 3;
    const int step = mean < 8 ? 0 : (mean > 238 ? 23 : (mean - 8 + 5) / 10);
    for (int s = std::max(step - 3, 0); s <= std::min(step + 3, 23); ++s) consider(232 + s);
    table[static_cast<std::size_t>(key)] = static_cast<std::uint8_t>(best);
  }
  return table;
}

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
      return xterm256_value(static_cast<int>(colour));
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
  static const std::vector<std::uint8_t> table = build_xterm256_table();
  return table[static_cast<std::size_t>((colour.red >> 2) << 12 | (colour.green >> 2) << 6 | colour.blue >> 2)];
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
