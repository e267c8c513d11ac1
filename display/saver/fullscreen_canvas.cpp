// The canvas of the program's own: a borderless fullscreen window on every display, the pointer
// hidden, for idle daemons that only start a program. A key, a click or a move of the pointer past
// the jitter threshold ends the run (see wake_rule.h).
#include <SDL.h>

#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "display/saver/canvas.h"
#include "display/saver/wake_rule.h"
#include "display/window/frame_image.h"
#include "display/window/layout.h"
#include "display/window/sharp_scale.h"

namespace wj::saver {
namespace {

[[noreturn]] void fail(const char* what) { throw std::runtime_error(std::string(what) + ": " + SDL_GetError()); }

// SDL falls back to drivers that draw nowhere when no display can be reached.
bool shows_on_a_screen() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

// One display's window and what it takes to fill it.
struct Screen {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  Size texture_size{};
  SharpScaler scaler;
  bool hidden = false;
};

class FullscreenCanvas final : public Canvas {
 public:
  FullscreenCanvas() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");  // frames are scaled here; the renderer only copies
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The idle daemon that started the program still powers the display off on time.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) fail("cannot start the video system");
    try {
      if (!shows_on_a_screen()) throw std::runtime_error("no graphical display to draw on");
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
      if (!screen.hidden) return true;
    }
    return false;
  }

  void show_picture(const Display& display) override {
    draw_picture(display, image_.data(), picture_width);
    for (Screen& screen : screens_) {
      if (!screen.hidden) show_on(screen);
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
      screen.renderer = SDL_CreateRenderer(screen.window, -1, 0);
      if (!screen.renderer) fail("cannot draw in the fullscreen window");
    }
    SDL_ShowCursor(SDL_DISABLE);
  }

  void close() {
    for (Screen& screen : screens_) {
      if (screen.texture) SDL_DestroyTexture(screen.texture);
      if (screen.renderer) SDL_DestroyRenderer(screen.renderer);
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
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        for (Screen& screen : screens_) drop_texture(screen);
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
    switch (event.event) {
      case SDL_WINDOWEVENT_CLOSE: woken_ = true; break;
      case SDL_WINDOWEVENT_HIDDEN:
      case SDL_WINDOWEVENT_MINIMIZED: screen->hidden = true; break;
      case SDL_WINDOWEVENT_SHOWN:
      case SDL_WINDOWEVENT_RESTORED:
      case SDL_WINDOWEVENT_EXPOSED: screen->hidden = false; break;
      default: break;
    }
  }

  void wake_on(const InputEvent& input) {
    if (wake_rule_ && wake_rule_->ends_run(input, std::chrono::steady_clock::now() - opened_)) woken_ = true;
  }

  static void drop_texture(Screen& screen) {
    if (screen.texture) SDL_DestroyTexture(screen.texture);
    screen.texture = nullptr;
  }

  // The texture holds the shown rectangle pixel for pixel; black bars around it.
  void show_on(Screen& screen) {
    Size output{};
    SDL_GetRendererOutputSize(screen.renderer, &output.width, &output.height);
    const Rect shown = fit_four_by_three(output);
    if (shown.width <= 0 || shown.height <= 0) return;
    const Size shown_size{shown.width, shown.height};
    if (screen.texture && screen.texture_size != shown_size) drop_texture(screen);
    if (!screen.texture) {
      screen.texture = SDL_CreateTexture(screen.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                         shown.width, shown.height);
      if (!screen.texture) return;
      screen.texture_size = shown_size;
    }
    if (screen.scaler.shown() != shown_size) screen.scaler.configure({picture_width, picture_height}, shown_size);
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(screen.texture, nullptr, &pixels, &pitch) != 0) return;
    screen.scaler.scale(image_.data(), picture_width, static_cast<std::uint32_t*>(pixels),
                        static_cast<std::size_t>(pitch) / sizeof(std::uint32_t));
    SDL_UnlockTexture(screen.texture);
    SDL_SetRenderDrawColor(screen.renderer, 0, 0, 0, 255);
    SDL_RenderClear(screen.renderer);
    const SDL_Rect target{shown.x, shown.y, shown.width, shown.height};
    SDL_RenderCopy(screen.renderer, screen.texture, nullptr, &target);
    SDL_RenderPresent(screen.renderer);
  }

  std::vector<Screen> screens_;
  std::optional<WakeRule> wake_rule_;
  std::chrono::steady_clock::time_point opened_{};
  bool woken_ = false;
  std::vector<std::uint32_t> image_ = std::vector<std::uint32_t>(picture_size);
};

}  // namespace

std::unique_ptr<Canvas> open_fullscreen_canvas() { return std::make_unique<FullscreenCanvas>(); }

}  // namespace wj::saver
