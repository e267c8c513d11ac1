/*
 * Feeds a WakeRule input events with their arrival times and checks after each one whether it ends
 * the run. The rule remembers where the pointer rests, so the steps of a case depend on the ones
 * before and must stay in time order.
 */
#include "display/saver/wake_rule.h"

#include <gtest/gtest.h>

#include <vector>

namespace wj::saver {
namespace {

using namespace std::chrono_literals;

struct Step {
  InputEvent event;
  // Time since the start of the run: at 499ms a click is still ignored, at 500ms it counts.
  std::chrono::milliseconds at;
  bool ends;
};

TEST(WakeRule, KeysClicksAndMovesPastTheJitterEndTheRunOnceSettled) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const InputEvent key{InputKind::key}, button{InputKind::button};
  const std::vector<Case> cases = {
      {"a key while settling is ignored, one after ends", {{key, 100ms, false}, {key, 600ms, true}}},
      {"a click while settling is ignored, one after ends", {{button, 499ms, false}, {button, 500ms, true}}},
      {"a one-pixel jitter never ends",
       {{{InputKind::motion, 101, 100}, 700ms, false},
        {{InputKind::motion, 99, 100}, 800ms, false},
        {{InputKind::motion, 100, 101}, 900ms, false},
        {{InputKind::motion, 100, 99}, 1000ms, false}}},
      {"up to the threshold stays, past it ends",
       {{{InputKind::motion, 104, 96}, 700ms, false}, {{InputKind::motion, 105, 100}, 800ms, true}}},
      {"past it downward ends", {{{InputKind::motion, 100, 105}, 700ms, true}}},
      {"a move while settling places the pointer; moves are measured from there",
       {{{InputKind::motion, 300, 300}, 10ms, false},
        {{InputKind::motion, 303, 298}, 700ms, false},
        {{InputKind::motion, 295, 300}, 800ms, true}}},
      {"onto another screen at the same place ends", {{{InputKind::motion, 100, 100, 1}, 700ms, true}}},
      {"a screen changed while settling is where it rests",
       {{{InputKind::motion, 50, 60, 1}, 10ms, false},
        {{InputKind::motion, 52, 61, 1}, 700ms, false},
        {{InputKind::motion, 52, 61, 0}, 800ms, true}}},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh rule with the pointer resting at 100,100. From there 104,96 is 4 off
    // on both axes and stays, while 105,100 is 5 off and ends the run. After a settling move to
    // 300,300, the same limit lets 303,298 pass and stops at 295,300.
    WakeRule rule(100, 100);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      EXPECT_EQ(rule.ends_run(s.event, s.at), s.ends) << c.what << ", step " << i;
    }
  }
}

}  // namespace
}  // namespace wj::saver
