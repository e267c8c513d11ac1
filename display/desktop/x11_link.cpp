#include "display/desktop/x11_link.h"

#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace wj {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

// Kept at file scope because Xlib passes its handler nothing but the display.
int exit_status_on_loss = 1;

// _exit skips exit handlers and static destructors, which might still use the dead connection. It
// does not flush stdio either, so stdout is flushed by hand first.
int on_lost_display(::Display* display) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: lost the connection to the display %s\n", program_invocation_short_name,
               DisplayString(display));
  _exit(exit_status_on_loss);
}

std::optional<SDL_SysWMinfo> x11_info(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL requires the caller's version in the struct before the call and fails without it.
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
  return info;
}

}  // namespace

void end_on_lost_display(int status) {
  exit_status_on_loss = status;
  XSetIOErrorHandler(on_lost_display);
}

void watch_visibility(SDL_Window* window) {
  const auto info = x11_info(window);
  if (!info) return;
  ::Display* display = info->info.x11.display;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, info->info.x11.window, &attributes)) return;
  // XSelectInput replaces this client's whole mask for the window, so the present mask is read and
  // kept; with the new bit alone, SDL would stop getting its own events there.
  XSelectInput(display, info->info.x11.window, attributes.your_event_mask | VisibilityChangeMask);
  // SDL leaves this event type off by default, so the notices would never reach the event queue.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

std::optional<bool> fully_obscured(const SDL_Event& event) {
  // The type is tested first because event is a union: syswm holds a valid pointer for this type
  // only.
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg->subsystem != SDL_SYSWM_X11) return std::nullopt;
  const XEvent& x = event.syswm.msg->msg.x11.event;
  if (x.type != VisibilityNotify) return std::nullopt;
  return x.xvisibility.state == VisibilityFullyObscured;
}

// UTF-8 to Latin-1; code points above 0xFF become '-'.
std::string latin1_of(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the length of the sequence, so a longer one is skipped whole and leaves
    // a single '-': the euro sign, E2 82 AC, takes 3 bytes.
    const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (length == 1) {
      out += static_cast<char>(lead);
    } else if (length == 2 && i + 1 < utf8.size()) {
      // Five bits from the lead and six from the next byte: C3 A9 gives 3 << 6 | 0x29 = 0xE9,
      // while C4 80 gives 0x100 and becomes '-'.
      const unsigned code = (lead & 0x1Fu) << 6 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
      out += code <= 0xFF ? static_cast<char>(code) : '-';
    } else {
      out += '-';
    }
    i += static_cast<std::size_t>(length);
  }
  return out;
}

void set_window_title(SDL_Window* window, const std::string& utf8) {
  // SDL goes first, since its own write of the title would otherwise replace the properties set
  // below.
  SDL_SetWindowTitle(window, utf8.c_str());
  const auto info = x11_info(window);
  if (!info) return;
  ::Display* display = info->info.x11.display;
  const ::Window xwindow = info->info.x11.window;
  const std::string latin1 = latin1_of(utf8);
  XChangeProperty(display, xwindow, XInternAtom(display, "_NET_WM_NAME", False),
                  XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
  XChangeProperty(display, xwindow, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(latin1.data()), static_cast<int>(latin1.size()));
  // Xlib buffers requests; without a flush the title could wait until later traffic sends it.
  XFlush(display);
}

void set_window_icons(SDL_Window* window, const std::vector<IconImage>& images) {
  const auto info = x11_info(window);
  if (!info) return;
  // Width, height, then the pixels as 0xAARRGGBB, for each size; each in a long, as Xlib wants
  // for properties of 32-bit items.
  std::vector<long> data;
  for (const IconImage& image : images) {
    data.push_back(image.width);
    data.push_back(image.height);
    for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
      const std::uint8_t* p = &image.rgba[i];
      // Widened to unsigned before shifting, as an alpha of 0x80 or more would overflow a signed
      // int. Bytes 10 20 30 FF become 0xFF102030.
      data.push_back(static_cast<long>(static_cast<std::uint32_t>(p[3]) << 24 | static_cast<std::uint32_t>(p[0]) << 16 |
                                       static_cast<std::uint32_t>(p[1]) << 8 | p[2]));
    }
  }
  ::Display* display = info->info.x11.display;
  // With format 32 the length counts longs, not bytes: a single 16 x 16 image makes 2 + 256 = 258
  // items.
  XChangeProperty(display, info->info.x11.window, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  XFlush(display);
}

std::string why_display_unreachable(const char* name) {
  // Cleared so that an error left by an earlier call is not given as the reason; still zero after
  // a failure, it selects the fixed text.
  errno = 0;
  ::Display* display = XOpenDisplay(name);
  if (display) {
    XCloseDisplay(display);
    return "";
  }
  const int error = errno;
  return error ? std::strerror(error) : "the X server refused the connection";
}

#else

void end_on_lost_display(int) {}
void watch_visibility(SDL_Window*) {}
std::optional<bool> fully_obscured(const SDL_Event&) { return std::nullopt; }
void set_window_title(SDL_Window* window, const std::string& utf8) { SDL_SetWindowTitle(window, utf8.c_str()); }
void set_window_icons(SDL_Window*, const std::vector<IconImage>&) {}
std::string why_display_unreachable(const char*) { return ""; }

#endif

}  // namespace wj
