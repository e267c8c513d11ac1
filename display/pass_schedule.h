#pragma once
// When passes fall due and when frames may be shown, worked out from the time the caller passes in:
// nothing here reads a clock or sleeps (display/pacer.h is the part that does, for the devices that
// wait between passes; the page asks once an animation frame instead).
//
// The passes keep absolute deadlines a period apart, so the rate does not drift with how late each
// wait ends or how often the caller asks. After a stall of more than a tenth of a second past the
// next deadline (a stopped process, a hidden tab, a slow machine) the schedule starts again from now
// with one pass, instead of running the missed passes in a burst.
#include <chrono>

namespace wj {

using SteadyClock = std::chrono::steady_clock;

class PassSchedule {
 public:
  explicit PassSchedule(int passes_per_second);  // 0: unpaced, a period of zero

  SteadyClock::duration period() const { return period_; }

  // The deadline of the next pass, taken: now itself on the first call and after a stall, else a
  // period after the deadline taken before.
  SteadyClock::time_point take_next_deadline(SteadyClock::time_point now);
  // Every pass whose deadline has come at now, taken: 1 on the first call and after a stall. For a
  // paced schedule only (a period above zero).
  int take_passes_due(SteadyClock::time_point now);
  // The next call starts the schedule afresh (after a pause the caller knows of).
  void restart() { started_ = false; }

 private:
  void start_again_if_stalled(SteadyClock::time_point now);

  SteadyClock::duration period_{};
  SteadyClock::time_point next_deadline_{};
  bool started_ = false;
};

// Lets frames through at most once an interval, so passes run faster than a display refreshes go
// unshown in between. The frames keep to a grid an interval apart; one that comes an interval or more
// late is shown at once, and the grid goes on from it.
class FrameGate {
 public:
  explicit FrameGate(SteadyClock::duration interval = {}) : interval_(interval) {}

  void set_interval(SteadyClock::duration interval) { interval_ = interval; }
  // True when a frame may be shown at now; the gate then closes for an interval.
  bool admit(SteadyClock::time_point now);
  // The next frame goes through at once (after the output was hidden or drawn anew).
  void reopen() { next_frame_ = {}; }

 private:
  SteadyClock::duration interval_;
  SteadyClock::time_point next_frame_{};
};

}  // namespace wj
