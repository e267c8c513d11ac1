// The canvas of the program's own where SDL draws on something other than X11 (a Wayland compositor):
// a borderless fullscreen window on every display SDL finds, the pointer hidden, for idle daemons
// that only start a program. Each window is drawn by the desktop's software screen, straight into its
// own pixels. A key, a click or a move of the pointer past the jitter threshold ends the run (see
// wake_rule.h). On X11 the windows are the program's own through Xlib instead (x_screens_canvas.cpp),
// one per monitor of every X screen, where SDL sees only the first screen.
#include <SDL.h>

#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "display/desktop/layout.h"
#include "display/desktop/visibility.h"
#include "display/desktop/window_screen.h"
#include "display/saver/canvas.h"
#include "display/saver/colour_cache.h"
#include "display/saver/wake_rule.h"

namespace wj::saver {
namespace {

[[noreturn]] void fail(const char* what) { throw std::runtime_error(std::string(what) + ": " + SDL_GetError()); }

// SDL falls back to drivers that draw nowhere when no display can be reached.
bool shows_on_a_screen() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

// One display's window and the window's software screen drawing in it.
struct Screen {
  SDL_Window* window = nullptr;
  std::unique_ptr<WindowScreen> screen;
  ColourCache colours;
  WindowVisibility visibility;
};

class FullscreenCanvas final : public Canvas {
 public:
  // SDL's video is started already, on a driver that shows on a screen; this stops it when it goes.
  FullscreenCanvas() {
    try {
      open_screens();
    } catch (...) {
      close();
      throw;
    }
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    wake_rule_.emplace(x, y);
    opened_ = std::chrono::steady_clock::now();
  }
  ~FullscreenCanvas() override { close(); }
  FullscreenCanvas(const FullscreenCanvas&) = delete;
  FullscreenCanvas& operator=(const FullscreenCanvas&) = delete;

  void take_events(std::chrono::milliseconds timeout) override {
    SDL_Event event;
    bool got = timeout.count() > 0 ? SDL_WaitEventTimeout(&event, static_cast<int>(timeout.count()))
                                   : SDL_PollEvent(&event);
    for (; got; got = SDL_PollEvent(&event)) take_event(event);
  }

  bool ended() const override { return woken_; }

  bool visible() const override {
    for (const Screen& screen : screens_) {
      if (screen.visibility.visible()) return true;
    }
    return false;
  }

  void show_picture(const Display& display) override {
    for (Screen& screen : screens_) {
      if (!screen.visibility.visible()) continue;
      const ColourTable& colours = screen.colours.colours_for(display.palette, screen.screen->layout());
      screen.screen->show({display.memory.data(), picture_width, {picture_width, picture_height}, &colours});
    }
  }

 private:
  void open_screens() {
    const int count = SDL_GetNumVideoDisplays();
    if (count < 1) fail("no display to draw on");
    screens_ = std::vector<Screen>(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      SDL_Rect bounds{};
      if (SDL_GetDisplayBounds(i, &bounds) != 0) fail("cannot find where a display is");
      Screen& screen = screens_[static_cast<std::size_t>(i)];
      // Placed by its display's number: where positions mean nothing (Wayland), the number still
      // says which output the fullscreen window goes to.
      screen.window = SDL_CreateWindow("Wobblejar", static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(i)),
                                       static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(i)), bounds.w, bounds.h,
                                       SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALLOW_HIGHDPI);
      if (!screen.window) fail("cannot open a fullscreen window");
      screen.screen = open_software_screen(screen.window);
    }
    SDL_ShowCursor(SDL_DISABLE);
  }

  void close() {
    for (Screen& screen : screens_) {
      screen.screen.reset();
      if (screen.window) SDL_DestroyWindow(screen.window);
    }
    screens_.clear();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  int screen_of(Uint32 window_id) const {
    for (std::size_t i = 0; i < screens_.size(); ++i) {
      if (SDL_GetWindowID(screens_[i].window) == window_id) return static_cast<int>(i);
    }
    return -1;
  }

  void take_event(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT: woken_ = true; return;
      case SDL_WINDOWEVENT: take_window_event(event.window); return;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        for (Screen& screen : screens_) screen.screen->take_render_reset();
        return;
      case SDL_KEYDOWN: wake_on({InputKind::key}); return;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEWHEEL:
      case SDL_FINGERDOWN: wake_on({InputKind::button}); return;
      // Where the pointer is in the window it is over: a move onto another display's window is a
      // change of screen, as no compositor tells where its outputs are.
      case SDL_MOUSEMOTION:
        wake_on({InputKind::motion, event.motion.x, event.motion.y, screen_of(event.motion.windowID)});
        return;
      default: return;
    }
  }

  void take_window_event(const SDL_WindowEvent& event) {
    const int index = screen_of(event.windowID);
    if (index < 0) return;
    Screen& screen = screens_[static_cast<std::size_t>(index)];
    screen.screen->take_event(event);
    screen.visibility.take_window_event(event.event);
    if (event.event == SDL_WINDOWEVENT_CLOSE) woken_ = true;
  }

  void wake_on(const InputEvent& input) {
    if (wake_rule_ && wake_rule_->ends_run(input, std::chrono::steady_clock::now() - opened_)) woken_ = true;
  }

  std::vector<Screen> screens_;
  std::optional<WakeRule> wake_rule_;
  std::chrono::steady_clock::time_point opened_{};
  bool woken_ = false;
};

// SDL's video started with the hints the saver's own windows want; the driver it chose.
std::string start_video() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // No framebuffer hint: SDL's Wayland backend has no surface of the window's own pixels, and makes
  // the window surface through a renderer, which a hint against acceleration forbids.
  // The idle daemon that started the program still powers the display off on time.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) fail("cannot start the video system");
  if (!shows_on_a_screen()) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw std::runtime_error("no graphical display to draw on");
  }
  return SDL_GetCurrentVideoDriver();
}

}  // namespace

std::unique_ptr<Canvas> open_fullscreen_canvas() {
  if (start_video() == "x11") {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);  // the display SDL found, drawn on through Xlib
    return open_x_screens_canvas();
  }
  return std::make_unique<FullscreenCanvas>();
}

}  // namespace wj::saver
