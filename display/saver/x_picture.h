#pragma once
// The picture drawn into an X window through Xlib: scaled sharply to the largest centred 4:3 rectangle
// of the window's size, with black bars around it (bars.h) when the window's size or exposure changed.
// Frames go through shared memory when the server offers it, each waited for before the next is drawn.
//
// Also what both X canvases need of Xlib: the layout of a window's pixels, the last protocol error (as
// Xlib reports errors through one handler of the whole process), and the display's power.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "display/desktop/colour_table.h"
#include "display/desktop/layout.h"
#include "display/desktop/sharp_scale.h"
#include "display/display.h"
#include "display/saver/colour_cache.h"

// After our headers: Xlib defines macros such as Status and None.
#include <X11/Xlib.h>

namespace wj::saver {

// Where a visual of whole-byte red, green and blue puts them; nothing for any other visual.
std::optional<PixelLayout> layout_of(const Visual& visual, int depth);

// "0x1e00003"
std::string hex_id(XID id);

// Installs the handler that notes protocol errors; returns the one it replaced.
XErrorHandler note_x_errors();
struct XErrorNote {
  int code = 0;  // 0: none
  XID resource = 0;
};
// The last error noted since the last call, and forgets it.
XErrorNote take_x_error();

// Waits up to timeout for the connection to have something to read; a signal ends the wait early.
void wait_for_x_connection(::Display* display, std::chrono::milliseconds timeout);
// Hands each queued event to take, in order, after waiting up to timeout for one when none is queued.
template <typename Take>
void take_x_events(::Display* display, std::chrono::milliseconds timeout, Take&& take) {
  if (timeout > std::chrono::milliseconds::zero() && XPending(display) == 0) wait_for_x_connection(display, timeout);
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    take(event);
  }
}

// Whether the display is powered off (DPMS), asked of the server at most once a second.
class DisplayPower {
 public:
  explicit DisplayPower(::Display* display);
  bool off();

 private:
  ::Display* display_;
  bool capable_ = false, off_ = false;
  std::chrono::steady_clock::time_point next_check_{};
};

class FrameBuffer;

class XPicture {
 public:
  // Throws std::runtime_error when the window's pixels are not 32-bit words the layout describes.
  XPicture(::Display* display, Window window, Visual* visual, int depth, PixelLayout layout, Size size);
  ~XPicture();
  XPicture(const XPicture&) = delete;
  XPicture& operator=(const XPicture&) = delete;

  void resize(Size size);                   // the window's new size; the bars go again with the next frame
  void redraw_bars() { bars_due_ = true; }  // after an exposure
  // Draws the frame; the caller waits for the server (XSync) before the next.
  void show(const Display& display);

 private:
  ::Display* display_;
  Window window_;
  Visual* visual_;
  int depth_;
  PixelLayout layout_;
  Size size_;
  GC gc_ = nullptr;
  bool shm_ = false, bars_due_ = true;
  std::unique_ptr<FrameBuffer> frame_;
  ColourCache colours_;
  SharpScaler scaler_;
};

}  // namespace wj::saver
