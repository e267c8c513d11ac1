#pragma once
// The window device: the program's PC screen in a desktop window.
//
// The window shows the text screen or the picture, scaled sharply at 4:3 and letterboxed, and is
// resizable; Alt+Enter and F11 toggle fullscreen (the window manager's where it honours it, else
// an override-redirect window the screen's size: fullscreen.h). It draws on the GPU where there is one worth it,
// else on the CPU (render_path.h), and nothing at all while it is hidden, minimised or wholly
// covered; the passes go on. Console text also goes to standard output. Passes are paced at the
// configured rate at the key poll. The title tells the screen and the palette (window_title.h).
//
// Closing the window holds Esc in the key queue, so the run ends through its own shutdown. SIGINT,
// SIGTERM and SIGHUP do the same, but the window closes at once and nothing more is written; the
// signal goes to stopped_by_signal, so that the program can end by it once the window is gone.
// A lost display ends the process at once with lost_display_status (x11_link.h) and one line on
// standard error.
#include <functional>
#include <memory>
#include <string>

#include "display/device.h"
#include "display/desktop/render_path.h"

namespace wj {

struct WindowConfig {
  int rate = nominal_pass_rate;  // passes per second, 0 unpaced
  bool fullscreen = false;  // open in fullscreen
  RendererChoice renderer = RendererChoice::automatic;
  std::function<int()> screen_number;          // the screen shown, for the title; unset: 0
  std::function<void(int)> stopped_by_signal;  // told the stop signal that ended the run
};

// Why the window cannot open, naming the display tried and why it failed; "" when DISPLAY or
// WAYLAND_DISPLAY is set and the video system starts. Quiet either way.
std::string why_no_graphical_display();

// Opens the window in text mode; throws std::runtime_error, naming the display tried and why,
// when it cannot.
std::unique_ptr<Device> open_window_device(const WindowConfig& config);

}  // namespace wj
