#include "display/pacer.h"

#include <gtest/gtest.h>

namespace wj {
namespace {

using namespace std::chrono_literals;

TEST(Pacer, DeadlinesAreAbsoluteAndDoNotDrift) {
  Pacer pacer(70);
  const Pacer::Clock::time_point start{};
  EXPECT_EQ(pacer.next_deadline(start), start);
  Pacer::Clock::time_point deadline = start;
  for (int pass = 1; pass <= 700; ++pass) {
    // Each wait ends a little late; the schedule keeps to its own grid all the same.
    deadline = pacer.next_deadline(deadline + 3ms);
  }
  EXPECT_EQ(deadline - start, 700 * pacer.period());
  EXPECT_NEAR(std::chrono::duration<double>(700 * pacer.period()).count(), 10.0, 1e-6);
}

TEST(Pacer, AStallRestartsTheScheduleInsteadOfBursting) {
  Pacer pacer(70);
  const Pacer::Clock::time_point start{};
  pacer.next_deadline(start);
  const auto after_stall = start + 2s;
  EXPECT_EQ(pacer.next_deadline(after_stall), after_stall) << "no run of missed passes";
  EXPECT_EQ(pacer.next_deadline(after_stall), after_stall + pacer.period());
  // A short hiccup is caught up on the same grid.
  EXPECT_EQ(pacer.next_deadline(after_stall + 50ms), after_stall + 2 * pacer.period());
}

TEST(Pacer, RateZeroIsUnpaced) { EXPECT_EQ(Pacer(0).period(), Pacer::Clock::duration::zero()); }

}  // namespace
}  // namespace wj
