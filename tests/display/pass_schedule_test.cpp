// When passes fall due, for a device that sleeps to each deadline and for the page that asks once an
// animation frame, and when frames are let through to a display.
#include "display/pass_schedule.h"

#include <gtest/gtest.h>

namespace wj {
namespace {

using namespace std::chrono_literals;

const SteadyClock::time_point start = SteadyClock::time_point{} + 5s;

SteadyClock::time_point at_ms(double ms) {
  return start + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double, std::milli>(ms));
}

TEST(PassSchedule, DeadlinesAreAbsoluteAndDoNotDrift) {
  PassSchedule schedule(70);
  EXPECT_EQ(schedule.take_next_deadline(start), start);
  SteadyClock::time_point deadline = start;
  for (int pass = 1; pass <= 700; ++pass) {
    // Each wait ends a little late; the schedule keeps to its own grid all the same.
    deadline = schedule.take_next_deadline(deadline + 3ms);
  }
  EXPECT_EQ(deadline - start, 700 * schedule.period());
  EXPECT_NEAR(std::chrono::duration<double>(700 * schedule.period()).count(), 10.0, 1e-6);
}

TEST(PassSchedule, PassesFallDueAtTheSameDeadlinesWhateverTheFrameRate) {
  PassSchedule schedule(70);
  EXPECT_EQ(schedule.take_passes_due(start), 1);  // the first pass at once
  int passes = 1;
  for (int frame = 1; frame <= 600; ++frame) passes += schedule.take_passes_due(at_ms(frame * 1000.0 / 60));
  EXPECT_EQ(passes, 701);  // ten seconds of 60 Hz frames, no drift
  passes = 0;
  for (int frame = 1; frame <= 1440; ++frame) passes += schedule.take_passes_due(at_ms(10000 + frame * 1000.0 / 144));
  EXPECT_EQ(passes, 700);  // and of 144 Hz frames
}

TEST(PassSchedule, AStallRestartsTheScheduleInsteadOfBursting) {
  PassSchedule sleeping(70);
  sleeping.take_next_deadline(start);
  const auto after_stall = start + 2s;
  EXPECT_EQ(sleeping.take_next_deadline(after_stall), after_stall) << "no run of missed passes";
  EXPECT_EQ(sleeping.take_next_deadline(after_stall), after_stall + sleeping.period());
  // A short hiccup is caught up on the same grid.
  EXPECT_EQ(sleeping.take_next_deadline(after_stall + 50ms), after_stall + 2 * sleeping.period());

  PassSchedule asking(70);
  asking.take_passes_due(start);
  EXPECT_EQ(asking.take_passes_due(at_ms(95)), 6);    // late by less than a tenth of a second: caught up
  EXPECT_EQ(asking.take_passes_due(at_ms(5000)), 1);  // a hidden tab: one pass, then on from there
  EXPECT_EQ(asking.take_passes_due(at_ms(5000 + 1000.0 / 70)), 1);
  asking.restart();
  EXPECT_EQ(asking.take_passes_due(at_ms(5001)), 1);
  EXPECT_EQ(asking.take_passes_due(at_ms(5002)), 0);
}

TEST(PassSchedule, RateZeroIsUnpaced) { EXPECT_EQ(PassSchedule(0).period(), SteadyClock::duration::zero()); }

TEST(FrameGate, FramesGoThroughAtMostOnceAnInterval) {
  FrameGate gate(10ms);
  EXPECT_TRUE(gate.admit(start));
  EXPECT_FALSE(gate.admit(start + 4ms));
  EXPECT_FALSE(gate.admit(start + 9ms));
  EXPECT_TRUE(gate.admit(start + 10ms));
  // Passes at 70 a second behind a 60 Hz gate: 60 frames shown in a second, not 70.
  FrameGate display(std::chrono::duration_cast<SteadyClock::duration>(1s) / 60);
  PassSchedule passes(70);
  int shown = 0;
  SteadyClock::time_point now = start;
  for (int pass = 0; pass < 70; ++pass) shown += display.admit(now = passes.take_next_deadline(now)) ? 1 : 0;
  EXPECT_EQ(shown, 60);
}

TEST(FrameGate, ALateFrameGoesAtOnceAndReopenLetsTheNextThrough) {
  FrameGate gate(10ms);
  gate.admit(start);
  EXPECT_TRUE(gate.admit(start + 35ms));   // late: shown now,
  EXPECT_FALSE(gate.admit(start + 40ms));  // and the next an interval after it, not at once
  EXPECT_TRUE(gate.admit(start + 45ms));
  gate.reopen();
  EXPECT_TRUE(gate.admit(start + 46ms));
}

}  // namespace
}  // namespace wj
