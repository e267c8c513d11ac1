// The window's title: its words, how often it changes, and the palette count behind it.
#include "display/window/window_title.h"

#include <gtest/gtest.h>

namespace wj {
namespace {

using namespace std::chrono_literals;
using Clock = TitleSchedule::Clock;

// The first field decides whether the numbers show at all: with false, screen 3 and palette 2
// still give the bare name.
TEST(WindowTitle, NamesTheScreenAndThePaletteOverThePicture) {
  EXPECT_EQ(window_title({false, 3, 2}), "Wobblejar");
  EXPECT_EQ(window_title({true, 0, 0}), "Wobblejar \u2014 screen 0, palette 0");
  EXPECT_EQ(window_title({true, 3, 2}), "Wobblejar \u2014 screen 3, palette 2");
  EXPECT_EQ(window_title({true, 7, 123}), "Wobblejar \u2014 screen 7, palette 123");
}

// The caller passes the time in, so these steps need no sleeping. One schedule serves all the
// calls, and each expectation depends on the titles handed out before it.
TEST(WindowTitle, ChangesAtMostOnceASecondAndEndsOnTheNewest) {
  TitleSchedule schedule;
  const Clock::time_point t0{};
  EXPECT_EQ(schedule.title_to_set({false, 0, 0}, t0), "Wobblejar");
  EXPECT_EQ(schedule.title_to_set({false, 0, 0}, t0 + 5s), std::nullopt) << "nothing changed";
  EXPECT_EQ(schedule.title_to_set({true, 0, 0}, t0 + 5s), "Wobblejar \u2014 screen 0, palette 0");
  // SPACE three times within the second: nothing until the second is up, then the last screen.
  EXPECT_EQ(schedule.title_to_set({true, 1, 0}, t0 + 5s + 100ms), std::nullopt);
  EXPECT_EQ(schedule.title_to_set({true, 2, 0}, t0 + 5s + 500ms), std::nullopt);
  EXPECT_EQ(schedule.title_to_set({true, 3, 0}, t0 + 5s + 999ms), std::nullopt);
  // The second runs from the last title handed out, at t0 + 5s, not from the last change. 999ms is
  // still too early and exactly 1s is enough; screens 1 and 2 never become titles.
  EXPECT_EQ(schedule.title_to_set({true, 3, 0}, t0 + 6s), "Wobblejar \u2014 screen 3, palette 0");
  EXPECT_EQ(schedule.title_to_set({true, 3, 1}, t0 + 6s + 1ms), std::nullopt);
  EXPECT_EQ(schedule.title_to_set({true, 3, 1}, t0 + 9s), "Wobblejar \u2014 screen 3, palette 1");
}

TEST(PaletteCount, CountsEachNewPaletteFromTheOneThePictureStartsWith) {
  Palette initial{}, other{}, third{};
  initial[1] = {1, 2, 3};
  other[1] = {3, 2, 1};
  third[255] = {63, 0, 0};
  PaletteCount count;
  EXPECT_EQ(count.see(initial), 0);
  EXPECT_EQ(count.see(initial), 0) << "the same palette pass after pass";
  EXPECT_EQ(count.see(other), 1);
  EXPECT_EQ(count.see(third), 2);
  EXPECT_EQ(count.see(initial), 3) << "a palette seen before is still one more shown";
  count.restart();  // a new picture
  // Counted as 1 before the restart, this palette is now the first one seen, so it becomes the new
  // zero.
  EXPECT_EQ(count.see(other), 0);
}

}  // namespace
}  // namespace wj
