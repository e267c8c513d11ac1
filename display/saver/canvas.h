#pragma once
// Where the screensaver draws: the thin part that talks to the window system. One canvas is a
// given X window; the others, fullscreen windows of the program's own: on X11 one per monitor of
// every X screen, drawn through Xlib; elsewhere (Wayland) one per display SDL finds.
#include <chrono>
#include <cstdint>
#include <memory>

#include "display/device.h"
#include "display/display.h"
#include "display/saver/saver.h"

namespace wj::saver {

class Canvas {
 public:
  virtual ~Canvas() = default;
  // Takes in the window system's events, waiting up to timeout for the first (0: only those here).
  virtual void take_events(std::chrono::milliseconds timeout) = 0;
  // The run is to end: the window was destroyed, or input came that wakes the person's screen.
  virtual bool ended() const = 0;
  // Some of the output can be seen: mapped, not fully covered, the display powered on.
  virtual bool visible() const = 0;
  // Draws the picture through the palette, at 4:3 in the window's current size, black around it.
  virtual void show_picture(const Display& display) = 0;
};

std::unique_ptr<Canvas> open_window_canvas(std::uint32_t window);  // 0: the root window
std::unique_ptr<Canvas> open_fullscreen_canvas();  // on X11, open_x_screens_canvas
std::unique_ptr<Canvas> open_x_screens_canvas();

// The screensaver device over any canvas (open_saver_device picks one of the two above).
std::unique_ptr<Device> make_saver_device(const SaverConfig& config, std::unique_ptr<Canvas> canvas);

}  // namespace wj::saver
