#pragma once
// Fullscreen that holds under any X11 window manager, for the window.
//
// Where the window manager says it does fullscreen (_NET_WM_STATE_FULLSCREEN in _NET_SUPPORTED)
// it is asked to, through SDL; if the window then does not stand at the display's origin and size
// within a moment, or the window manager says nothing of it (twm and other older ones), or none
// runs, the window is withdrawn from the window manager and mapped again as an override-redirect
// window of the display's size, on top and with the keyboard focus. Leaving gives it back to the
// window manager at the place and size it had. Off X11 (Wayland) SDL's desktop fullscreen is all
// there is.
#include <SDL.h>

namespace wj {

enum class FullscreenWay { none, managed, covering };

// Puts the window over bounds (a display's, SDL_GetDisplayBounds) and says how; none when it
// could not.
FullscreenWay enter_fullscreen(SDL_Window* window, const SDL_Rect& bounds);

// Undoes enter_fullscreen's way: a managed window again, at windowed where it covered the display.
// Any other way (none: a fullscreen the window manager made of itself) is SDL's to leave.
void leave_fullscreen(SDL_Window* window, FullscreenWay way, const SDL_Rect& windowed);

}  // namespace wj
