#pragma once
// Whether the window can be seen, from what SDL and X11 tell of it: not while it is hidden
// (unmapped), minimised or wholly covered by other windows. The device draws nothing then; the
// passes go on, and the first frame after it can be seen again is drawn whole.
#include <SDL.h>

namespace wj {

class WindowVisibility {
 public:
  // Both return true when the window has just become visible again.
  bool take_window_event(Uint8 event);      // an SDL_WINDOWEVENT_* id
  bool take_fully_obscured(bool obscured);  // from X11's visibility notices

  bool visible() const { return !hidden_ && !obscured_; }

 private:
  bool changed_to_visible(bool was_visible) const { return !was_visible && visible(); }
  bool hidden_ = false, obscured_ = false;
};

}  // namespace wj
