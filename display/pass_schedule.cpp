/*
 * Both classes store one time point and step it forward by a fixed duration, moving it to follow
 * the caller's now when that has run too far ahead.
 */
#include "display/pass_schedule.h"

namespace wj {
namespace {

constexpr auto longest_stall = std::chrono::milliseconds(100);

}  // namespace

PassSchedule::PassSchedule(int passes_per_second) {
  if (passes_per_second > 0) {
    period_ = std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(1.0 / passes_per_second));
  }
}

void PassSchedule::start_again_if_stalled(SteadyClock::time_point now) {
  if (!started_ || now - next_deadline_ > longest_stall) {
    started_ = true;
    next_deadline_ = now;
  }
}

SteadyClock::time_point PassSchedule::take_next_deadline(SteadyClock::time_point now) {
  start_again_if_stalled(now);
  const SteadyClock::time_point deadline = next_deadline_;
  next_deadline_ += period_;
  return deadline;
}

int PassSchedule::take_passes_due(SteadyClock::time_point now) {
  start_again_if_stalled(now);
  int due = 0;
  // A zero period would never leave this loop. At 70 passes a second, a call 50 ms after the next
  // deadline returns 4, for deadlines at 0, 14.3, 28.6 and 42.9 ms.
  for (; next_deadline_ <= now; next_deadline_ += period_) ++due;
  return due;
}

bool FrameGate::admit(SteadyClock::time_point now) {
  if (now < next_frame_) return false;
  next_frame_ += interval_;
  if (next_frame_ <= now) next_frame_ = now + interval_;  // late by an interval or more: a grid from now
  return true;
}

}  // namespace wj
