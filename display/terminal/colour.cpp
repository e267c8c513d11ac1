#include "display/terminal/colour.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "display/widen.h"

namespace wj {
namespace {

constexpr std::array<std::uint8_t, 6> cube_levels{0, 95, 135, 175, 215, 255};

int nearest_cube_level(int value) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    if (std::abs(value - cube_levels[i]) < std::abs(value - cube_levels[best])) best = i;
  }
  return best;
}

float linear_component(std::uint8_t value) {
  const float v = static_cast<float>(value) / 255.0f;
  return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

// Linear light of a colour, for mixing.
struct Linear {
  float red, green, blue;
};
Linear to_linear(Rgb colour) {
  return {linear_component(colour.red), linear_component(colour.green), linear_component(colour.blue)};
}

Oklab linear_to_oklab(const Linear& c) {
  const float l = std::cbrt(0.4122214708f * c.red + 0.5363325363f * c.green + 0.0514459929f * c.blue);
  const float m = std::cbrt(0.2119034982f * c.red + 0.6806995451f * c.green + 0.1073969566f * c.blue);
  const float s = std::cbrt(0.0883024619f * c.red + 0.2817188376f * c.green + 0.6299787005f * c.blue);
  return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
          1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
          0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

float oklab_distance(const Oklab& x, const Oklab& y) {
  const float dl = x.lightness - y.lightness, da = x.a - y.a, db = x.b - y.b;
  return std::sqrt(dl * dl + da * da + db * db);
}

}  // namespace

Oklab to_oklab(Rgb colour) { return linear_to_oklab(to_linear(colour)); }

float oklab_difference(Rgb x, Rgb y) { return oklab_distance(to_oklab(x), to_oklab(y)); }

namespace {

// How different two colours look, with a change of hue weighed three times a change of lightness
// or chroma: the palette's few entries then keep a glow's hue (orange stays orange instead of
// turning olive or pink), at the price of a step in brightness.
constexpr float hue_weight = 3.0f;

float perceptual_distance(const Oklab& x, const Oklab& y) {
  const float d_lightness = x.lightness - y.lightness;
  const float d_chroma = std::hypot(x.a, x.b) - std::hypot(y.a, y.b);
  const float d_a = x.a - y.a, d_b = x.b - y.b;
  const float d_hue_squared = std::max(0.0f, d_a * d_a + d_b * d_b - d_chroma * d_chroma);
  return d_lightness * d_lightness + d_chroma * d_chroma + hue_weight * d_hue_squared;
}

// The perceptually nearest of entries 16..255 (the first 16 follow the terminal's theme) for every
// colour of 6 bits a component, searched among the cube entries within a level of the colour on
// each axis and the grey steps near its mean.
std::vector<std::uint8_t> build_xterm256_table() {
  std::array<Oklab, 256> entries{};
  for (int i = 16; i < 256; ++i) entries[static_cast<std::size_t>(i)] = to_oklab(xterm_values[static_cast<std::size_t>(i)]);
  std::vector<std::uint8_t> table(64 * 64 * 64);
  for (int key = 0; key < 64 * 64 * 64; ++key) {
    const Rgb colour{widen_component(static_cast<std::uint8_t>(key >> 12)),
                     widen_component(static_cast<std::uint8_t>(key >> 6 & 63)),
                     widen_component(static_cast<std::uint8_t>(key & 63))};
    const Oklab lab = to_oklab(colour);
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

// How much a pattern of two colours costs beyond its colour error: this share of their own ΔE,
// at the most even mix (half and half), less as the mix leans to one of them.
constexpr float pattern_weight = 0.3f;
// A pattern has at least this many cells of every 16 of each colour: sparser ones read as stray
// cells (a few red cells scattered over black), not as a mix.
constexpr int least_share = 3;
// The pairs tried for a colour are among this many ANSI colours nearest to it.
constexpr int mix_candidates = 6;

// The best mix for every colour of 5 bits a component (widened as 5-bit values are, v * 255 / 31).
std::vector<AnsiMix> build_ansi16_table() {
  std::array<Linear, 16> linear{};
  std::array<Oklab, 16> lab{};
  for (std::size_t i = 0; i < 16; ++i) {
    linear[i] = to_linear(xterm_values[i]);
    lab[i] = to_oklab(xterm_values[i]);
  }
  std::vector<AnsiMix> table(32 * 32 * 32);
  for (int key = 0; key < 32 * 32 * 32; ++key) {
    const auto widen = [](int five_bits) { return static_cast<std::uint8_t>((five_bits * 255 + 15) / 31); };
    const Rgb colour{widen(key >> 10), widen(key >> 5 & 31), widen(key & 31)};
    const Linear target = to_linear(colour);
    const Oklab target_lab = linear_to_oklab(target);
    std::array<int, 16> by_distance{};
    for (int i = 0; i < 16; ++i) by_distance[static_cast<std::size_t>(i)] = i;
    std::partial_sort(by_distance.begin(), by_distance.begin() + mix_candidates, by_distance.end(), [&](int x, int y) {
      return oklab_distance(target_lab, lab[static_cast<std::size_t>(x)]) <
             oklab_distance(target_lab, lab[static_cast<std::size_t>(y)]);
    });
    const auto nearest = static_cast<std::uint8_t>(by_distance[0]);
    AnsiMix best{nearest, nearest, 0};
    float best_cost = oklab_distance(target_lab, lab[nearest]);
    for (int p = 0; p < mix_candidates; ++p) {
      for (int q = p + 1; q < mix_candidates; ++q) {
        const auto a = static_cast<std::size_t>(by_distance[static_cast<std::size_t>(p)]);
        const auto b = static_cast<std::size_t>(by_distance[static_cast<std::size_t>(q)]);
        // The share of b that comes nearest in linear light, to the nearest sixteenth.
        const float dr = linear[b].red - linear[a].red, dg = linear[b].green - linear[a].green,
                    db = linear[b].blue - linear[a].blue;
        const float along = (target.red - linear[a].red) * dr + (target.green - linear[a].green) * dg +
                            (target.blue - linear[a].blue) * db;
        const float length = dr * dr + dg * dg + db * db;
        const int share = std::clamp(static_cast<int>(std::lround(along / length * ansi16_shares)), least_share,
                                     ansi16_shares - least_share);
        const float t = static_cast<float>(share) / ansi16_shares;
        const Linear mix{linear[a].red + t * dr, linear[a].green + t * dg, linear[a].blue + t * db};
        const float cost = oklab_distance(target_lab, linear_to_oklab(mix)) +
                           pattern_weight * 4 * t * (1 - t) * oklab_distance(lab[a], lab[b]);
        if (cost < best_cost) {
          best_cost = cost;
          best = {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(share)};
        }
      }
    }
    table[static_cast<std::size_t>(key)] = best;
  }
  return table;
}

// Each number 0..255 in decimal and a ';', four bytes written at once: most of a 24-bit frame.
struct Decimal {
  char text[4];
  std::uint8_t size;  // with the ';'
};
constexpr std::array<Decimal, 256> decimals = [] {
  std::array<Decimal, 256> table{};
  for (unsigned value = 0; value < 256; ++value) {
    Decimal& d = table[value];
    const std::uint8_t digits = byte_digit_counts[value];
    unsigned rest = value;
    for (int i = digits - 1; i >= 0; --i, rest /= 10) d.text[i] = static_cast<char>('0' + rest % 10);
    d.text[digits] = ';';
    d.size = static_cast<std::uint8_t>(digits + 1);
  }
  return table;
}();

char* put_decimal(unsigned value, char* at) {
  std::memcpy(at, decimals[value].text, 4);
  return at + decimals[value].size;
}

}  // namespace

void append_number(unsigned value, std::string& out) {
  char digits[10];
  char* first = digits + sizeof digits;
  do {
    *--first = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  out.append(first, digits + sizeof digits);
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

AnsiMix ansi16_mix(Rgb colour) {
  static const std::vector<AnsiMix> table = build_ansi16_table();
  return table[static_cast<std::size_t>((colour.red >> 3) << 10 | (colour.green >> 3) << 5 | colour.blue >> 3)];
}

char* put_colour_parameters(TermColour colour, ColourDepth depth, bool background, char* at) {
  if (colour == default_colour) {
    std::memcpy(at, background ? "49" : "39", 2);
    return at + 2;
  }
  switch (depth) {
    case ColourDepth::direct:
      std::memcpy(at, background ? "48;2;" : "38;2;", 5);
      at = put_decimal(colour >> 16 & 0xFF, at + 5);
      at = put_decimal(colour >> 8 & 0xFF, at);
      return put_decimal(colour & 0xFF, at) - 1;  // without the last ';'
    case ColourDepth::indexed256:
      std::memcpy(at, background ? "48;5;" : "38;5;", 5);
      return put_decimal(colour & 0xFF, at + 5) - 1;
    case ColourDepth::ansi16:
      return put_decimal((colour < 8 ? (background ? 40 : 30) : (background ? 100 : 90)) + colour % 8, at) - 1;
  }
  return at;
}

void append_colour_parameters(TermColour colour, ColourDepth depth, bool background, std::string& out) {
  char text[colour_parameters_room];
  out.append(text, put_colour_parameters(colour, depth, background, text));
}

}  // namespace wj
