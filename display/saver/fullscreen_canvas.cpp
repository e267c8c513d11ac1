// The canvas of the program's own: a borderless fullscreen window on every display, the pointer
// hidden, for idle daemons that only start a program. Each window is drawn by the window's
// software screen, straight into its own pixels. A key, a click or a move of the pointer past
// the jitter threshold ends the run (see wake_rule.h).
#include <SDL.h>
#include <SDL_syswm.h>

#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "display/desktop/colour_table.h"
#include "display/desktop/layout.h"
#include "display/desktop/visibility.h"
#include "display/desktop/window_screen.h"
#include "display/desktop/x11_link.h"
#include "display/saver/canvas.h"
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
  std::optional<ColourTable> colours;  // for coloured_palette, in the screen's layout
  Palette coloured_palette{};
  WindowVisibility visibility;
  unsigned long x11_window = 0;  // the X window under it, 0 when not on X11
};

class FullscreenCanvas final : public Canvas {
 public:
  FullscreenCanvas() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // the window surface is the window's own pixels
    // The idle daemon that started the program still powers the display off on time.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) fail("cannot start the video system");
    try {
      if (!shows_on_a_screen()) throw std::runtime_error("no graphical display to draw on");
      if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) end_on_lost_display(lost_display_status);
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
      if (!screen.colours || display.palette != screen.coloured_palette) {
        screen.colours = build_colour_table(display.palette, screen.screen->layout());
        screen.coloured_palette = display.palette;
      }
      screen.screen->show({display.memory.data(), picture_width, {picture_width, picture_height}, &*screen.colours});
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
      screen.window = SDL_CreateWindow("Wobblejar", bounds.x, bounds.y, bounds.w, bounds.h,
                                       SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALLOW_HIGHDPI);
      if (!screen.window) fail("cannot open a fullscreen window");
      screen.screen = open_software_screen(screen.window);
      watch_visibility(screen.window);
#if defined(SDL_VIDEO_DRIVER_X11)
      SDL_SysWMinfo info;
      SDL_VERSION(&info.version);
      if (SDL_GetWindowWMInfo(screen.window, &info) && info.subsystem == SDL_SYSWM_X11) {
        screen.x11_window = info.info.x11.window;
      }
#endif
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

  Screen* screen_of(Uint32 window_id) {
    for (Screen& screen : screens_) {
      if (SDL_GetWindowID(screen.window) == window_id) return &screen;
    }
    return nullptr;
  }

  void take_event(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT: woken_ = true; return;
      case SDL_WINDOWEVENT: take_window_event(event.window); return;
      case SDL_SYSWMEVENT: take_visibility(event); return;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        for (Screen& screen : screens_) screen.screen->take_render_reset();
        return;
      case SDL_KEYDOWN: wake_on({InputKind::key}); return;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEWHEEL:
      case SDL_FINGERDOWN: wake_on({InputKind::button}); return;
      case SDL_MOUSEMOTION: {
        InputEvent motion{InputKind::motion};
        SDL_GetGlobalMouseState(&motion.x, &motion.y);
        wake_on(motion);
        return;
      }
      default: return;
    }
  }

  void take_window_event(const SDL_WindowEvent& event) {
    Screen* screen = screen_of(event.windowID);
    if (!screen) return;
    screen->screen->take_event(event);
    screen->visibility.take_window_event(event.event);
    if (event.event == SDL_WINDOWEVENT_CLOSE) woken_ = true;
  }

  // X11 tells when a window is wholly covered; SDL does not.
  void take_visibility(const SDL_Event& event) {
    const std::optional<bool> obscured = fully_obscured(event);
    if (!obscured) return;
#if defined(SDL_VIDEO_DRIVER_X11)
    const unsigned long window = event.syswm.msg->msg.x11.event.xvisibility.window;
    for (Screen& screen : screens_) {
      if (screen.x11_window == window) screen.visibility.take_fully_obscured(*obscured);
    }
#endif
  }

  void wake_on(const InputEvent& input) {
    if (wake_rule_ && wake_rule_->ends_run(input, std::chrono::steady_clock::now() - opened_)) woken_ = true;
  }

  std::vector<Screen> screens_;
  std::optional<WakeRule> wake_rule_;
  std::chrono::steady_clock::time_point opened_{};
  bool woken_ = false;
};

}  // namespace

std::unique_ptr<Canvas> open_fullscreen_canvas() { return std::make_unique<FullscreenCanvas>(); }

}  // namespace wj::saver
