/*
 * Counts the deadlines that have come since the last call and keeps the next one for later.
 */
#include "display/browser/pass_schedule.h"

namespace wj {
namespace {

constexpr double longest_stall_ms = 100;

}  // namespace

PassSchedule::PassSchedule(int passes_per_second) : period_ms_(1000.0 / passes_per_second) {}

int PassSchedule::passes_due(double now_ms) {
  if (!started_ || now_ms - next_deadline_ms_ > longest_stall_ms) {
    started_ = true;
    next_deadline_ms_ = now_ms;
  }
  int due = 0;
  // At 50 passes a second, calls at 0 and 65 ms return 1 and 3, and the next deadline is 80.
  while (next_deadline_ms_ <= now_ms) {
    ++due;
    next_deadline_ms_ += period_ms_;
  }
  return due;
}

}  // namespace wj
