/*
 * Keeps two flags, hidden and obscured, and answers each event with whether it turned the window
 * from unseen to seen, by comparing visible() before and after.
 */
#include "display/desktop/visibility.h"

namespace wj {

bool WindowVisibility::take_window_event(Uint8 event) {
  // Read before the flags change: a RESTORED while still obscured gives false, as visible() stays
  // false.
  const bool was_visible = visible();
  switch (event) {
    case SDL_WINDOWEVENT_HIDDEN:
    case SDL_WINDOWEVENT_MINIMIZED: hidden_ = true; break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED: hidden_ = false; break;
    case SDL_WINDOWEVENT_EXPOSED:  // some of it is on screen, whatever came before
      hidden_ = false;
      obscured_ = false;
      break;
    default: break;
  }
  return changed_to_visible(was_visible);
}

bool WindowVisibility::take_fully_obscured(bool obscured) {
  const bool was_visible = visible();
  obscured_ = obscured;
  return changed_to_visible(was_visible);
}

}  // namespace wj
