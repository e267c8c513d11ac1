// The black bars around the picture, as X requests can carry them: bars that start past the signed
// 16-bit coordinates start at the last reachable one instead, and nothing wraps.
#include "display/saver/bars.h"

#include <gtest/gtest.h>

#include <vector>

namespace wj::saver {
namespace {

TEST(Bars, CoverTheWindowOutsideThePictureWithinTheProtocolsReach) {
  struct Case {
    const char* what;
    Size window;
    std::vector<Rect> bars;
  };
  const std::vector<Case> cases = {
      {"exactly 4:3: none", {1024, 768}, {}},
      {"wide: left and right", {1600, 1000}, {{0, 0, 133, 1000}, {1466, 0, 134, 1000}}},
      {"tall: top and bottom", {1280, 1024}, {{0, 0, 1280, 32}, {0, 992, 1280, 32}}},
      // The picture is 400 x 300 at x 32567: the right bar starts at 32967, out of reach, and is
      // drawn from 32767, over the picture's last 200 columns, to the window's edge.
      {"the widest window", {65535, 300}, {{0, 0, 32567, 300}, {32767, 0, 32768, 300}}},
      {"the tallest window", {300, 65535}, {{0, 0, 300, 32655}, {0, 32767, 300, 32768}}},
      {"wider than the coordinates, bars within them", {40000, 300}, {{0, 0, 19800, 300}, {20200, 0, 19800, 300}}},
  };
  for (const Case& c : cases) {
    const Rect shown = fit_four_by_three(c.window);
    EXPECT_EQ(bars_around(c.window, shown), c.bars) << c.what;
    for (const Rect& bar : bars_around(c.window, shown)) {
      EXPECT_LE(bar.x, farthest_coordinate) << c.what;
      EXPECT_LE(bar.y, farthest_coordinate) << c.what;
      EXPECT_EQ(bar.x + bar.width <= c.window.width && bar.y + bar.height <= c.window.height, true) << c.what;
    }
  }
}

}  // namespace
}  // namespace wj::saver
