#include "display/desktop/fullscreen.h"

#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

#include <chrono>
#include <optional>

namespace wj {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

// How long a window manager gets to do what it was asked (fullscreen, unmanaging a window): long
// enough for a busy one, short enough that a person sees the answer as one.
constexpr std::chrono::milliseconds settle_time{3000};
constexpr Uint32 poll_ms = 5;

struct X11Window {
  ::Display* display;
  ::Window window;
  ::Window root;
};

std::optional<X11Window> x11_window(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes)) return std::nullopt;
  return X11Window{info.info.x11.display, info.info.x11.window, attributes.root};
}

// Errors of calls on a window that a window manager is busy with are answers, not faults.
int ignore_error(::Display*, XErrorEvent*) { return 0; }

// Polls until done() holds or the settle time is up.
template <typename Done>
bool settles(::Display* display, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + settle_time;
  for (;;) {
    XSync(display, False);
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    SDL_Delay(poll_ms);
  }
}

bool supports_fullscreen_hint(const X11Window& x) {
  const Atom supported = XInternAtom(x.display, "_NET_SUPPORTED", False);
  const Atom fullscreen = XInternAtom(x.display, "_NET_WM_STATE_FULLSCREEN", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(x.display, x.root, supported, 0, 4096, False, XA_ATOM, &type, &format, &count, &left,
                         &data) == Success &&
      type == XA_ATOM && format == 32) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count && !found; ++i) found = atoms[i] == fullscreen;
  }
  if (data) XFree(data);
  return found;
}

// The window's own area, in root coordinates, is bounds.
bool stands_at(const X11Window& x, const SDL_Rect& bounds) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(x.display, x.window, &attributes) || attributes.map_state != IsViewable) return false;
  int root_x = 0, root_y = 0;
  ::Window child = 0;
  XTranslateCoordinates(x.display, x.window, x.root, 0, 0, &root_x, &root_y, &child);
  return root_x == bounds.x && root_y == bounds.y && attributes.width == bounds.w && attributes.height == bounds.h;
}

::Window parent_of(const X11Window& x) {
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(x.display, x.window, &root, &parent, &children, &count)) return 0;
  if (children) XFree(children);
  return parent;
}

int map_state(const X11Window& x) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(x.display, x.window, &attributes) ? attributes.map_state : IsUnmapped;
}

// Withdrawn (ICCCM): back on the root from any frame the window manager put it in, and unmapped
// there (a busy window manager may still map it once it has let it go: it is unmapped again).
bool withdraw(const X11Window& x) {
  XWithdrawWindow(x.display, x.window, DefaultScreen(x.display));
  if (!settles(x.display, [&] { return parent_of(x) == x.root; })) return false;
  return settles(x.display, [&] {
    if (map_state(x) == IsUnmapped) return true;
    XUnmapWindow(x.display, x.window);
    return false;
  });
}

void set_override_redirect(const X11Window& x, bool on) {
  XSetWindowAttributes attributes{};
  attributes.override_redirect = on ? True : False;
  XChangeWindowAttributes(x.display, x.window, CWOverrideRedirect, &attributes);
}

bool cover(const X11Window& x, const SDL_Rect& bounds) {
  if (!withdraw(x)) {
    XMapWindow(x.display, x.window);  // still the window manager's: shown again as it was
    return false;
  }
  set_override_redirect(x, true);
  XMoveResizeWindow(x.display, x.window, bounds.x, bounds.y, static_cast<unsigned>(bounds.w),
                    static_cast<unsigned>(bounds.h));
  XMapRaised(x.display, x.window);
  if (!settles(x.display, [&] { return map_state(x) == IsViewable; })) return false;
  XSetInputFocus(x.display, x.window, RevertToParent, CurrentTime);
  XSync(x.display, False);
  return true;
}

void uncover(const X11Window& x, const SDL_Rect& windowed) {
  XUnmapWindow(x.display, x.window);
  settles(x.display, [&] { return map_state(x) == IsUnmapped; });
  set_override_redirect(x, false);
  // Where it is to go, said as the user's choice so that the window manager puts it there.
  XSizeHints* hints = XAllocSizeHints();
  long supplied = 0;
  XGetWMNormalHints(x.display, x.window, hints, &supplied);
  hints->flags |= USPosition | USSize;
  hints->x = windowed.x;
  hints->y = windowed.y;
  hints->width = windowed.w;
  hints->height = windowed.h;
  XSetWMNormalHints(x.display, x.window, hints);
  XFree(hints);
  XMoveResizeWindow(x.display, x.window, windowed.x, windowed.y, static_cast<unsigned>(windowed.w),
                    static_cast<unsigned>(windowed.h));
  XMapWindow(x.display, x.window);
  settles(x.display, [&] { return map_state(x) == IsViewable; });
}

}  // namespace

#endif

FullscreenWay enter_fullscreen(SDL_Window* window, const SDL_Rect& bounds) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (const auto x = x11_window(window)) {
    auto* previous = XSetErrorHandler(ignore_error);
    FullscreenWay way = FullscreenWay::none;
    if (supports_fullscreen_hint(*x) && SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) {
      if (settles(x->display, [&] { return stands_at(*x, bounds); })) {
        way = FullscreenWay::managed;
      } else {
        SDL_SetWindowFullscreen(window, 0);  // asked, and not done: the window manager did not honour it
      }
    }
    if (way == FullscreenWay::none && cover(*x, bounds)) way = FullscreenWay::covering;
    XSync(x->display, False);
    XSetErrorHandler(previous);
    return way;
  }
#else
  (void)bounds;
#endif
  return SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0 ? FullscreenWay::managed
                                                                             : FullscreenWay::none;
}

void leave_fullscreen(SDL_Window* window, FullscreenWay way, const SDL_Rect& windowed) {
  if (way != FullscreenWay::covering) {
    SDL_SetWindowFullscreen(window, 0);
    return;
  }
#if defined(SDL_VIDEO_DRIVER_X11)
  if (const auto x = x11_window(window)) {
    auto* previous = XSetErrorHandler(ignore_error);
    uncover(*x, windowed);
    XSync(x->display, False);
    XSetErrorHandler(previous);
  }
#else
  (void)windowed;
#endif
}

}  // namespace wj
