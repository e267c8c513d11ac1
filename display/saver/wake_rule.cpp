#include "display/saver/wake_rule.h"

#include <cstdlib>

namespace wj::saver {

bool WakeRule::ends_run(const InputEvent& event, std::chrono::steady_clock::duration since_start) {
  const bool settling = since_start < settling_time;
  if (event.kind != InputKind::motion) return !settling;
  // While settling, the pointer may still be placed (a window manager warping it): where it goes
  // then is where it rests.
  if (settling) {
    anchor_x_ = event.x;
    anchor_y_ = event.y;
    anchor_screen_ = event.screen;
    return false;
  }
  if (event.screen != anchor_screen_) return true;
  return std::abs(event.x - anchor_x_) > jitter_pixels || std::abs(event.y - anchor_y_) > jitter_pixels;
}

}  // namespace wj::saver
