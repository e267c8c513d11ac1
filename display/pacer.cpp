#include "display/pacer.h"

#include <thread>

namespace wj {

Pacer::Pacer(int passes_per_second) {
  if (passes_per_second > 0) {
    period_ = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / passes_per_second));
  }
}

Pacer::Clock::time_point Pacer::next_deadline(Clock::time_point now) {
  if (!started_ || now - deadline_ > std::chrono::milliseconds(100)) {
    started_ = true;
    deadline_ = now;
    return deadline_;
  }
  deadline_ += period_;
  return deadline_;
}

void Pacer::wait_for_next_pass() {
  if (period_ == Clock::duration::zero()) return;
  const Clock::time_point deadline = next_deadline(Clock::now());
  std::this_thread::sleep_until(deadline);
}

}  // namespace wj
