/*
 * Plays key schedules through consecutive passes and compares the keys that come out with
 * written-out lists. keys_up_to runs a fresh schedule from pass 1 and keeps just the passes that
 * yield a key; the tests compare or count that list, and describe turns it into text for a failure
 * message. The choice of a start screen is checked on its own, over a run of seeds.
 */
#include "display/saver/key_schedule.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace wj::saver {
namespace {

struct Typed {
  long pass;
  char key;  // ' ' or 'p'
  friend bool operator==(const Typed&, const Typed&) = default;
};

std::vector<Typed> keys_up_to(const SchedulePlan& plan, long last_pass) {
  KeySchedule schedule(plan);
  std::vector<Typed> typed;
  for (long pass = 1; pass <= last_pass; ++pass) {
    if (const auto key = schedule.key_for_pass(pass)) typed.push_back({pass, static_cast<char>(*key)});
  }
  return typed;
}

std::string describe(const std::vector<Typed>& keys) {
  std::string text;
  for (const Typed& k : keys) text += std::to_string(k.pass) + ":" + (k.key == ' ' ? "space" : "p") + " ";
  return text;
}

TEST(KeySchedule, StepsCountedInPassesFromTheFirstShownPass) {
  struct Case {
    const char* what;
    SchedulePlan plan;
    long last_pass;
    std::vector<Typed> expected;
  };
  // Periods run from the last unshown pass: with 3 start steps and 10 passes a second, a
  // one-second cycle falls on 3 + 10 = 13, then on 23. In the first case 20 s at 70 passes is
  // 1400, so 1399 is the last pass without a key.
  const std::vector<Case> cases = {
      {"screen 0, nothing within the first period", {0, 20, 30, 70}, 1399, {}},
      {"one screen step a cycle", {0, 1, 0, 70}, 280, {{70, ' '}, {140, ' '}, {210, ' '}, {280, ' '}}},
      {"one palette a period", {0, 0, 2, 70}, 420, {{140, 'p'}, {280, 'p'}, {420, 'p'}}},
      {"the start screen's steps first, the periods after them",
       {3, 1, 0, 10},
       23,
       {{1, ' '}, {2, ' '}, {3, ' '}, {13, ' '}, {23, ' '}}},
      {"both due: SPACE now, p on the next pass, the period kept",
       {0, 1, 2, 10},
       41,
       {{10, ' '}, {20, ' '}, {21, 'p'}, {30, ' '}, {40, ' '}, {41, 'p'}}},
      {"unpaced counts a second as 70 passes", {0, 1, 1, 0}, 141, {{70, ' '}, {71, 'p'}, {140, ' '}, {141, 'p'}}},
      {"start screen 7 and nothing else", {7, 0, 0, 70}, 10000,
       {{1, ' '}, {2, ' '}, {3, ' '}, {4, ' '}, {5, ' '}, {6, ' '}, {7, ' '}}},
  };
  for (const Case& c : cases) {
    const std::vector<Typed> typed = keys_up_to(c.plan, c.last_pass);
    EXPECT_EQ(typed, c.expected) << c.what << ": got " << describe(typed);
    // Asked of a new schedule that has given out no keys yet; 3 start steps make it pass 4.
    EXPECT_EQ(KeySchedule(c.plan).first_shown_pass(), c.plan.start_screen + 1) << c.what;
  }
}

TEST(KeySchedule, EveryPeriodAtOneRateAlikeWhenBothKeysAreDueAtEveryPass) {
  // A period of one pass for both: they take turns, neither starves.
  const std::vector<Typed> typed = keys_up_to({0, 1, 1, 1}, 8);
  long spaces = 0, palettes = 0;
  for (const Typed& k : typed) (k.key == ' ' ? spaces : palettes) += 1;
  EXPECT_EQ(typed.size(), 8u);
  EXPECT_EQ(spaces, 4);
  EXPECT_EQ(palettes, 4);
}

TEST(KeySchedule, StartScreensSpreadOverAllEight) {
  std::set<int> screens;
  // The set drops repeats, so with the range checked first, a size of eight means that each screen
  // from 0 to 7 came up.
  for (std::uint32_t seed = 0; seed < 64; ++seed) {
    const int screen = start_screen_for(seed);
    ASSERT_GE(screen, 0);
    ASSERT_LE(screen, 7);
    screens.insert(screen);
  }
  EXPECT_EQ(screens.size(), 8u);
  EXPECT_EQ(start_screen_for(12345), start_screen_for(12345));
}

}  // namespace
}  // namespace wj::saver
