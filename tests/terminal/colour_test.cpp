#include "display/terminal/colour.h"

#include <gtest/gtest.h>

#include <string>

namespace wj {
namespace {

TEST(ColourDepth, FollowsColortermThenTerminfo) {
  EXPECT_EQ(choose_colour_depth("truecolor", false, 8), ColourDepth::direct);
  EXPECT_EQ(choose_colour_depth("24bit", false, -1), ColourDepth::direct);
  EXPECT_EQ(choose_colour_depth(nullptr, true, 256), ColourDepth::direct);
  EXPECT_EQ(choose_colour_depth(nullptr, false, 0x1000000), ColourDepth::direct);
  EXPECT_EQ(choose_colour_depth("yes", false, 256), ColourDepth::indexed256);
  EXPECT_EQ(choose_colour_depth(nullptr, false, 16), ColourDepth::ansi16);
  EXPECT_EQ(choose_colour_depth(nullptr, false, -1), ColourDepth::ansi16);
}

TEST(Quantise, PicksTheNearestOfTheXterm256Palette) {
  struct Case {
    Rgb colour;
    int index;
  } cases[] = {
      {{0, 0, 0}, 16},        // cube black
      {{255, 255, 255}, 231},  // cube white
      {{255, 0, 0}, 196},
      {{0, 0, 255}, 21},
      {{95, 135, 175}, 16 + 36 * 1 + 6 * 2 + 3},
      {{128, 128, 128}, 244},  // grey ramp 8 + 10 * 12
      {{100, 101, 99}, 241},   // nearer grey 98 than cube 95
      {{200, 30, 30}, 160},    // (215, 0, 0)
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nearest_xterm256(c.colour), c.index) << int{c.colour.red} << "," << int{c.colour.green} << ","
                                                    << int{c.colour.blue};
  }
}

TEST(Quantise, PicksTheNearestOfTheSixteenAnsiColours) {
  EXPECT_EQ(nearest_ansi16({0, 0, 0}), 0);
  EXPECT_EQ(nearest_ansi16({255, 0, 0}), 9);
  EXPECT_EQ(nearest_ansi16({190, 10, 0}), 1);
  EXPECT_EQ(nearest_ansi16({120, 130, 125}), 8);
  EXPECT_EQ(nearest_ansi16({250, 250, 250}), 15);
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
  for (const Case& c : cases) {
    std::string out;
    append_colour_parameters(c.colour, c.depth, c.background, out);
    EXPECT_EQ(out, c.parameters);
  }
}

}  // namespace
}  // namespace wj
