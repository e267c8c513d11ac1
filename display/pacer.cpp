/*
 * Sleeps to absolute deadlines, so one already past returns without waiting.
 */
#include "display/pacer.h"

#include <thread>

namespace wj {

void Pacer::wait_for_next_pass() {
  if (schedule_.period() == Clock::duration::zero()) return;
  std::this_thread::sleep_until(schedule_.take_next_deadline(Clock::now()));
}

}  // namespace wj
