// Window sizes and where the picture goes in them.
#include "display/desktop/layout.h"

#include <gtest/gtest.h>

namespace wj {
namespace {

TEST(Layout, PictureIsTheLargestCentredFourByThreeRectangle) {
  const struct {
    Size output;
    Rect shown;
  } cases[] = {
      {{960, 720}, {0, 0, 960, 720}},      // exactly 4:3
      {{1280, 720}, {160, 0, 960, 720}},   // wide: bars left and right
      {{800, 800}, {0, 100, 800, 600}},    // tall: bars above and below
      {{1921, 1080}, {240, 0, 1440, 1080}},
      {{321, 240}, {0, 0, 320, 240}},      // odd spare pixel stays on the right
      {{3840, 2160}, {480, 0, 2880, 2160}},  // HiDPI output in real pixels
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fit_four_by_three(c.output), c.shown) << c.output.width << " x " << c.output.height;
  }
}

TEST(Layout, CoveringMultipleIsTheSmallestWholeFactorPerAxis) {
  const struct {
    Size source, target, multiple;
  } cases[] = {
      {{320, 200}, {960, 720}, {960, 800}},    // 3 across, 3.6 rounds up to 4 down
      {{320, 200}, {960, 600}, {960, 600}},    // exact multiples stay
      {{640, 400}, {960, 720}, {1280, 800}},
      {{640, 400}, {320, 240}, {640, 400}},    // smaller than the source: factor 1
      {{320, 200}, {321, 201}, {640, 400}},
  };
  for (const auto& c : cases) EXPECT_EQ(covering_multiple(c.source, c.target), c.multiple);
}

TEST(Layout, DefaultWindowIsTheLargestMultipleUpToThreeWithinNinetyPercent) {
  const struct {
    Size desktop, window;
  } cases[] = {
      {{1920, 1080}, {960, 720}},
      {{1067, 800}, {960, 720}},   // 90 % is 960.3 x 720
      {{1066, 800}, {640, 480}},   // 90 % is 959.4 wide
      {{1024, 768}, {640, 480}},   // 720 > 691 high
      {{640, 480}, {320, 240}},
      {{320, 240}, {320, 240}},    // never below the minimum
  };
  for (const auto& c : cases) {
    EXPECT_EQ(default_window_size(c.desktop), c.window) << c.desktop.width << " x " << c.desktop.height;
  }
}

}  // namespace
}  // namespace wj
