#pragma once
// Paces the passes on a steady clock with absolute deadlines, so the rate does not drift. After a
// stall of more than a tenth of a second the schedule starts again from now instead of running
// the missed passes in a burst.
#include <chrono>

namespace wj {

class Pacer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Pacer(int passes_per_second);  // 0: unpaced, wait returns at once

  // Sleeps until the deadline of the next pass.
  void wait_for_next_pass();
  // The next wait starts the schedule afresh (after a pause, such as a stopped process).
  void restart() { started_ = false; }

  // The deadline step; for a given now, the deadline the next wait would sleep until.
  Clock::duration period() const { return period_; }
  Clock::time_point next_deadline(Clock::time_point now);

 private:
  Clock::duration period_{};
  Clock::time_point deadline_{};
  bool started_ = false;
};

}  // namespace wj
