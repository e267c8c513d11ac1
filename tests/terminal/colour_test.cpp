/*
 * Checks how a colour reaches the terminal: a depth is chosen from what the terminal reports, an
 * Rgb is reduced to a TermColour for that depth, and the result is written as SGR parameters. A
 * TermColour has a meaning only together with its ColourDepth, being 0xRRGGBB in direct colour and
 * an index in the other two. For 256 colours the tests ask for exact entries and a kept hue; for
 * 16 they look at single nearest colours and at dither patterns.
 */
#include "display/terminal/colour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "display/widen.h"
#include "output/palette.h"

namespace wj {
namespace {

// "truecolor" and "24bit" win even over a count of 8 or -1. Another value such as "yes" is passed
// over, and then the flag or a count of 0x1000000 gives direct colour, 256 gives the indexed
// depth, and 16 or an unknown -1 falls to ansi16.
TEST(ColourDepth, FollowsColortermThenTerminfo) {
  EXPECT_EQ(choose_colour_depth("truecolor", false, 8), ColourDepth::direct);
  EXPECT_EQ(choose_colour_depth("24bit", false, -1), ColourDepth::direct);
  EXPECT_EQ(choose_colour_depth(nullptr, true, 256), ColourDepth::direct);
  EXPECT_EQ(choose_colour_depth(nullptr, false, 0x1000000), ColourDepth::direct);
  EXPECT_EQ(choose_colour_depth("yes", false, 256), ColourDepth::indexed256);
  EXPECT_EQ(choose_colour_depth(nullptr, false, 16), ColourDepth::ansi16);
  EXPECT_EQ(choose_colour_depth(nullptr, false, -1), ColourDepth::ansi16);
}

TEST(Quantise, TheXterm256EntriesThemselvesAreKept) {
  const int levels[] = {0, 95, 135, 175, 215, 255};
  for (int i = 16; i < 232; ++i) {
    // Entries 16 to 231 are a 6 x 6 x 6 cube with blue changing fastest. For i = 196, 180 / 36 =
    // 5, 180 / 6 % 6 = 0 and 180 % 6 = 0, which is {255, 0, 0}.
    const Rgb value{static_cast<std::uint8_t>(levels[(i - 16) / 36]), static_cast<std::uint8_t>(levels[(i - 16) / 6 % 6]),
                    static_cast<std::uint8_t>(levels[(i - 16) % 6])};
    EXPECT_EQ(nearest_xterm256(value), i);
    EXPECT_EQ(colour_value(static_cast<TermColour>(i), ColourDepth::indexed256), value);
  }
  for (int i = 232; i < 256; ++i) {
    // The grey ramp runs from 8 to 238 in steps of 10. It shares no value with the cube's levels,
    // so each grey has one exact entry.
    const auto grey = static_cast<std::uint8_t>(8 + 10 * (i - 232));
    EXPECT_EQ(nearest_xterm256({grey, grey, grey}), i) << i;
  }
}

// Hue of a colour in degrees, and its chroma, in a plain form of Oklab written out here.
struct Hue {
  double degrees, chroma;
};
// Undoes the sRGB transfer curve, mixes the linear components into three cone-like responses,
// takes cube roots and derives the two opponent axes. The angle between those is the hue, from
// -180 to 180 degrees, and their length the chroma; lightness is not needed.
Hue hue_of(Rgb c) {
  auto lin = [](int v) {
    const double x = v / 255.0;
    return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  };
  const double r = lin(c.red), g = lin(c.green), b = lin(c.blue);
  const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  const double a = 1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s;
  const double bb = 0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s;
  return {std::atan2(bb, a) * 180 / 3.14159265358979, std::hypot(a, bb)};
}

// Every colour of every palette the program can load (all 125 choices of curves), as a glow
// shows it: the 256-colour entry chosen keeps the colour's hue, where the nearest entry in RGB
// turns an orange into olive or a purple into pink.
TEST(Quantise, A256ColourEntryKeepsTheHueOfEveryPaletteColour) {
  double worst = 0;
  int colours = 0;
  for (int curves = 0; curves < 125; ++curves) {
    for (int i = 0; i < 256; ++i) {
      auto component = [&](int curve) {
        // Curve values can exceed the 6-bit range, so they are capped at 63 before the cast and
        // the widening to 8 bits.
        return widen_component(static_cast<std::uint8_t>(std::min(channel_curve_value(curve, i), 63)));
      };
      // The number is read as three base-5 digits, one curve per channel: 38 gives 38 / 25 = 1 for
      // red, 7 % 5 = 2 for green and 38 % 5 = 3 for blue.
      const Rgb colour{component(curves / 25), component(curves / 5 % 5), component(curves % 5)};
      const Hue wanted = hue_of(colour);
      const Hue shown = hue_of(colour_value(nearest_xterm256(colour), ColourDepth::indexed256));
      if (wanted.chroma < 0.05 || shown.chroma < 0.02) continue;  // greys have no hue to keep
      const double off = std::fmod(std::abs(wanted.degrees - shown.degrees), 360.0);
      // Hues lie on a circle, so the shorter way round counts: 170 and -170 differ by 340, which
      // is really 20.
      worst = std::max(worst, std::min(off, 360 - off));
      ++colours;
    }
  }
  // Without this floor, skipping too many of the 32000 colours could leave worst at 0 and pass the
  // test with nothing measured.
  EXPECT_GT(colours, 10000);
  EXPECT_LT(worst, 35.0);
}

TEST(Quantise, PicksTheNearestOfTheSixteenAnsiColours) {
  EXPECT_EQ(nearest_ansi16({0, 0, 0}), 0);
  EXPECT_EQ(nearest_ansi16({255, 0, 0}), 9);
  // Close to the normal red, {205, 0, 0}, and not to the bright red of index 9.
  EXPECT_EQ(nearest_ansi16({190, 10, 0}), 1);
  EXPECT_EQ(nearest_ansi16({120, 130, 125}), 8);
  EXPECT_EQ(nearest_ansi16({250, 250, 250}), 15);
}

// What a colour looks like in 16 colours: its pattern's colours, and how many of 16 half cells of a
// 4 x 4 block show each.
TEST(Quantise, SixteenColoursArePatternsOfTwoThatLookLikeTheColour) {
  struct Case {
    const char* what;
    Rgb colour;
    std::uint8_t first, second;
    int seconds_of_16_least, seconds_of_16_most;
  } cases[] = {
      {"black", {0, 0, 0}, 0, 0, 0, 0},
      {"the darkest glow is black, no stray hue", {45, 8, 0}, 0, 0, 0, 0},
      {"an ANSI colour is itself", {205, 0, 0}, 1, 1, 0, 0},
      {"bright white", {255, 255, 255}, 15, 15, 0, 0},
      {"an orange mixes red and yellow", {230, 130, 20}, 9, 3, 3, 13},
      {"a dark red glow is black with red", {80, 8, 0}, 1, 0, 3, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int seconds = 0;
    bool other = false;
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        const std::uint8_t shown = dithered_ansi16(c.colour, x, y);
        const bool first = shown == c.first, second = shown == c.second;
        // For a solid colour first and second are equal, and the count then stays 0.
        seconds += second && !first;
        other = other || (!first && !second);
      }
    }
    const AnsiMix mix = ansi16_mix(c.colour);
    EXPECT_FALSE(other);
    // The order within the pair is left open, so both sides are compared sorted.
    EXPECT_EQ(std::min(mix.first, mix.second), std::min(c.first, c.second));
    EXPECT_EQ(std::max(mix.first, mix.second), std::max(c.first, c.second));
    // This counts the cells showing mix.second, whichever way round the pair is. The limits 3 and
    // 13 mirror each other in 16, so they hold in either order.
    const int shown_second = mix.second == c.second ? seconds : 16 - seconds;
    EXPECT_GE(c.first == c.second ? 0 : shown_second, c.seconds_of_16_least);
    EXPECT_LE(c.first == c.second ? 0 : shown_second, c.seconds_of_16_most);
    // share is the number of the 16 positions that show mix.second. If the pair is swapped, a
    // share of 11 means 5 cells of c.second.
    EXPECT_EQ(seconds, mix.first == mix.second ? 0 : mix.second == c.second ? mix.share : 16 - mix.share);
  }
}

TEST(Quantise, DirectColourKeepsEveryComponent) {
  EXPECT_EQ(quantise_colour({0x12, 0x34, 0x56}, ColourDepth::direct), 0x123456u);
}

TEST(ColourParameters, AreTheSgrFormOfEachDepth) {
  struct Case {
    TermColour colour;
    ColourDepth depth;
    bool background;
    const char* parameters;
  } cases[] = {
      {0xFF8000, ColourDepth::direct, false, "38;2;255;128;0"},
      {0x000000, ColourDepth::direct, true, "48;2;0;0;0"},
      {196, ColourDepth::indexed256, false, "38;5;196"},
      {16, ColourDepth::indexed256, true, "48;5;16"},
      {1, ColourDepth::ansi16, false, "31"},
      {4, ColourDepth::ansi16, true, "44"},
      {9, ColourDepth::ansi16, false, "91"},
      {15, ColourDepth::ansi16, true, "107"},
      {default_colour, ColourDepth::direct, false, "39"},
      {default_colour, ColourDepth::ansi16, true, "49"},
  };
  // Indexes 0 to 7 add to 30 or 40, and 8 to 15 continue from 90 or 100: 9 gives 91, and 15 as
  // background 100 + 7 = 107. The default colour is 39 or 49 at either depth tried.
  for (const Case& c : cases) {
    std::string out;
    append_colour_parameters(c.colour, c.depth, c.background, out);
    EXPECT_EQ(out, c.parameters);
  }
}

}  // namespace
}  // namespace wj
