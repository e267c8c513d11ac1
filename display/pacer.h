#pragma once
// Paces the passes of a device that waits between them: the schedule of display/pass_schedule.h on
// the steady clock, slept through.
#include "display/pass_schedule.h"

namespace wj {

class Pacer {
 public:
  using Clock = SteadyClock;

  explicit Pacer(int passes_per_second) : schedule_(passes_per_second) {}  // 0: unpaced, wait returns at once

  // Sleeps until the deadline of the next pass.
  void wait_for_next_pass();
  // The next wait starts the schedule afresh (after a pause, such as a stopped process).
  void restart() { schedule_.restart(); }

 private:
  PassSchedule schedule_;
};

}  // namespace wj
