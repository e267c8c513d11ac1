/*
 * Checks the five channel curves by themselves, then the palettes that loading writes into
 * the_display. The random palette is predicted by a second generator started from the same seed,
 * whose draws choose the curves to compare with. Display and generator are shared state, so each
 * palette test resets the display before it loads.
 */
#include "output/palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "display/display.h"
#include "field/random.h"
#include "support/draws.h"

namespace wj {
namespace {

TEST(ChannelCurves, DocumentedValues) {
  const int indices[] = {0, 64, 128, 192, 255};
  // A row is a curve and a column an index, so the last number is curve 4 at 255: 66, not yet cut
  // to 63.
  const int values[5][5] = {
      {0, 3, 15, 35, 62},  {0, 15, 31, 47, 62}, {0, 16, 32, 48, 63},
      {0, 31, 44, 54, 62}, {0, 15, 32, 45, 66},
  };
  for (int curve = 0; curve < 5; ++curve)
    for (int k = 0; k < 5; ++k) EXPECT_EQ(channel_curve_value(curve, indices[k]), values[curve][k]) << curve;
}

TEST(ChannelCurves, CurveFourDipsThenClimbsPast63) {
  for (int i = 161; i <= 178; ++i) EXPECT_EQ(channel_curve_value(4, i), 50) << i;
  for (int i = 210; i <= 218; ++i) EXPECT_EQ(channel_curve_value(4, i), 40) << i;
  EXPECT_EQ(channel_curve_value(4, 252), 63);
  EXPECT_EQ(channel_curve_value(4, 253), 64);
  // Curve 4 is left out because it falls, from 50 at 178 to 40 at 210.
  for (int curve = 0; curve < 4; ++curve)
    for (int i = 1; i < 256; ++i) ASSERT_GE(channel_curve_value(curve, i), channel_curve_value(curve, i - 1));
}

TEST(InitialPalette, WarmRampFromBlack) {
  reset_display();
  load_initial_palette();
  const struct {
    int index;
    Colour colour;
  } entries[] = {{0, {0, 0, 0}},     {1, {3, 0, 0}},      {4, {7, 1, 0}},      {32, {22, 8, 0}},
                 {64, {31, 16, 3}},  {128, {44, 32, 15}}, {192, {54, 48, 35}}, {240, {60, 60, 55}},
                 {254, {62, 63, 62}}, {255, {62, 63, 62}}};
  for (const auto& e : entries) EXPECT_EQ(the_display.palette[e.index], e.colour) << e.index;
}

TEST(RandomPalette, ThreeDrawsPickTheCurvesAndCurveFourIsClamped) {
  std::set<int> combinations;
  for (std::uint16_t seed = 0; seed < 2000 && combinations.size() < 125; seed = static_cast<std::uint16_t>(seed + 1)) {
    reset_display();
    seed_random(seed);
    load_random_palette();
    test::Draws draws(seed);
    // Braced initialisers run left to right, so the draws go to red, green and blue in that order.
    const int curves[3] = {draws.random() % 5, draws.random() % 5, draws.random() % 5};
    // Three base-5 digits give each triple its own number: curves 4, 0, 2 make 102.
    combinations.insert(curves[0] * 25 + curves[1] * 5 + curves[2]);
    EXPECT_EQ(draw_random(), draws.random()) << "exactly three draws";
    for (int i = 0; i < 256; ++i) {
      const Colour& c = the_display.palette[i];
      const int got[3] = {c.red, c.green, c.blue};
      for (int channel = 0; channel < 3; ++channel) {
        ASSERT_EQ(got[channel], std::min(channel_curve_value(curves[channel], i), 63))
            << "seed " << seed << " entry " << i << " channel " << channel;
      }
    }
    EXPECT_EQ(the_display.palette[0], (Colour{0, 0, 0}));
  }
  EXPECT_EQ(combinations.size(), 125u) << "every combination of curves occurs";
}

}  // namespace
}  // namespace wj
