#pragma once
// When the screensaver types its keys: the start screen's SPACEs, then SPACE every cycle and p every
// palette period, counted in passes so that a paused or hidden run keeps its place.
//
// A pure core: no clock, no display. Passes are numbered from 1, as the main routine runs them; a key
// typed at the key poll of pass n is read by that same key poll, so pass n + 1 is the first drawn with
// its effect. At most one key a pass, so each lands on the pass it is typed for.
#include <cstdint>
#include <optional>

#include "display/display.h"

namespace wj::saver {

struct SchedulePlan {
  int start_screen = 0;     // 0..7: SPACE at passes 1..start_screen
  int cycle_seconds = 20;   // next screen every N seconds, 0 = stay
  int palette_seconds = 30; // a new palette every N seconds, 0 = never
  int rate = nominal_pass_rate;  // passes per second; 0 (unpaced) counts a second as nominal_pass_rate passes
};

// A start screen drawn from a seed, 0..7, for a run that asks for none.
int start_screen_for(std::uint32_t seed);

class KeySchedule {
 public:
  explicit KeySchedule(const SchedulePlan& plan);

  // The first pass whose picture shows the start screen; the passes before it stay unshown.
  long first_shown_pass() const { return first_shown_; }

  // The key to type at the key poll of pass (called once for each pass, in order), or none.
  std::optional<std::uint8_t> key_for_pass(long pass);

 private:
  long first_shown_;
  long cycle_passes_, palette_passes_;  // 0: never
  long next_screen_, next_palette_;     // the pass each is due at
};

}  // namespace wj::saver
