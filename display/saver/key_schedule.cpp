#include "display/saver/key_schedule.h"

namespace wj::saver {
namespace {

long passes_of(int seconds, int rate) { return static_cast<long>(seconds) * (rate > 0 ? rate : nominal_pass_rate); }

}  // namespace

int start_screen_for(std::uint32_t seed) {
  // Times the golden ratio's 32-bit fraction, the top three bits differ between neighbouring seeds.
  return static_cast<int>((seed * 2654435769u) >> 29);
}

// The periods count from the last unshown pass, so the first step comes a whole period after the
// start screen first shows.
KeySchedule::KeySchedule(const SchedulePlan& plan)
    : first_shown_(plan.start_screen + 1),
      cycle_passes_(passes_of(plan.cycle_seconds, plan.rate)),
      palette_passes_(passes_of(plan.palette_seconds, plan.rate)),
      next_screen_(first_shown_ - 1 + cycle_passes_),
      next_palette_(first_shown_ - 1 + palette_passes_) {}

std::optional<std::uint8_t> KeySchedule::key_for_pass(long pass) {
  if (pass < first_shown_) return screen_key;
  const bool screen_due = cycle_passes_ > 0 && pass >= next_screen_;
  const bool palette_due = palette_passes_ > 0 && pass >= next_palette_;
  // Both due on one pass: the one due first goes now, the other on a later pass (SPACE on a tie).
  if (screen_due && (!palette_due || next_screen_ <= next_palette_)) {
    next_screen_ += cycle_passes_;
    return screen_key;
  }
  if (palette_due) {
    next_palette_ += palette_passes_;
    return palette_key;
  }
  return std::nullopt;
}

}  // namespace wj::saver
