#include "display/window/window.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "display/pacer.h"
#include "display/stop_signals.h"
#include "display/window/frame_image.h"
#include "display/window/key_map.h"
#include "display/window/layout.h"
#include "display/window/sharp_scale.h"

namespace wj {
namespace {

// SDL falls back to drivers that draw nowhere when no display can be reached.
bool shows_on_a_screen() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

[[noreturn]] void fail(const char* what) { throw std::runtime_error(std::string(what) + ": " + SDL_GetError()); }

// What was last shown, to skip the work when nothing has changed.
struct Shown {
  Mode mode = Mode::text;
  std::array<std::uint8_t, picture_size> picture{};
  Palette palette{};
  std::array<char, TextScreen::columns * TextScreen::rows> text{};
};

class WindowDevice final : public Device {
 public:
  explicit WindowDevice(const WindowConfig& config) : pacer_(config.rate) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    // Frames are scaled here, so the renderer only copies them out: the software renderer straight
    // to the window's shared memory does that with the least work, where a GL renderer without a
    // graphics card costs many times more. The environment can still pick another.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) fail("cannot start the video system");
    if (!shows_on_a_screen()) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      throw std::runtime_error("no graphical display to open the window on");
    }
    try {
      open(config.fullscreen);
    } catch (...) {
      close();
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      throw;
    }
  }
  ~WindowDevice() override {
    close();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  WindowDevice(const WindowDevice&) = delete;
  WindowDevice& operator=(const WindowDevice&) = delete;

  void mode_changed(Mode) override { show(); }

  void text_written(std::string_view text) override {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    show();
  }

  void key_poll() override {
    // A display cannot show frames faster than it refreshes, so the passes in between go unshown.
    const auto now = Pacer::Clock::now();
    if (now >= next_present_) {
      next_present_ = std::max(next_present_ + present_interval_, now);
      show();
    }
    pacer_.wait_for_next_pass();
    take_events(0);
  }

  void wait_for_key() override {
    show();
    while (!keys_waiting()) {
      take_events(100);
      show();  // the window may have been resized or uncovered meanwhile
    }
    pacer_.restart();
  }

 private:
  void open(bool fullscreen) {
    SDL_DisplayMode desktop{};
    Size size{960, 720};
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) size = default_window_size({desktop.w, desktop.h});
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow("Wobblejar", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height,
                               flags);
    if (!window_) fail("cannot open the window");
    SDL_SetWindowMinimumSize(window_, smallest_window.width, smallest_window.height);
    SDL_DisplayMode mode{};
    const int refresh = SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
    present_interval_ = std::chrono::duration_cast<Pacer::Clock::duration>(std::chrono::duration<double>(1.0 / refresh));
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) fail("cannot draw in the window");
    SDL_StartTextInput();
    redraw_ = true;
  }

  void close() {
    drop_textures();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    renderer_ = nullptr;
    window_ = nullptr;
  }

  void drop_textures() {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = nullptr;
  }

  // The window is gone (closed, or a stop signal): Esc waits for ever and nothing more is shown.
  void end_run() {
    close();
    hold_key(0x1B);
  }

  void take_events(int wait_ms) {
    SDL_Event event;
    bool got = wait_ms > 0 ? SDL_WaitEventTimeout(&event, wait_ms) : SDL_PollEvent(&event);
    for (; got; got = SDL_PollEvent(&event)) take_event(event);
    if (stop_signals_.raised() != 0 && window_) end_run();
  }

  void take_event(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        if (window_) end_run();
        return;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE && window_) end_run();
        redraw_ = true;
        return;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        drop_textures();
        redraw_ = true;
        return;
      default: break;
    }
    const KeyBytes typed = translate_key_event(event);
    if (typed.toggle_fullscreen && window_) {
      const bool is_fullscreen = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
      SDL_SetWindowFullscreen(window_, is_fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
      redraw_ = true;
    }
    for (int i = 0; i < typed.count; ++i) push_key(typed.bytes[i]);
  }

  bool display_changed() const {
    const Display& d = the_display;
    if (d.mode != shown_.mode) return true;
    if (d.mode == Mode::text) return d.text.cells != shown_.text;
    return std::memcmp(d.memory.data(), shown_.picture.data(), picture_size) != 0 || d.palette != shown_.palette;
  }

  void remember_shown() {
    const Display& d = the_display;
    shown_.mode = d.mode;
    if (d.mode == Mode::text) {
      shown_.text = d.text.cells;
    } else {
      std::memcpy(shown_.picture.data(), d.memory.data(), picture_size);
      shown_.palette = d.palette;
    }
  }

  // Brings the display to the window, unless the window already shows it.
  void show() {
    if (!window_ || (!redraw_ && !display_changed())) return;
    Size output{};
    SDL_GetRendererOutputSize(renderer_, &output.width, &output.height);
    const Rect shown = fit_four_by_three(output);
    if (shown.width <= 0 || shown.height <= 0) return;
    const bool text = the_display.mode == Mode::text;
    const Size source = text ? Size{text_image_width, text_image_height} : Size{picture_width, picture_height};
    if (text) {
      draw_text_screen(the_display.text, image_.data(), text_image_width);
    } else {
      draw_picture(the_display, image_.data(), picture_width);
    }
    scaler_.configure(source, {shown.width, shown.height});
    if (!scale_into_texture(source)) return;
    const SDL_Rect target{shown.x, shown.y, shown.width, shown.height};
    fill_letterbox(output, target);
    SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    SDL_RenderPresent(renderer_);
    remember_shown();
    redraw_ = false;
  }

  // Black around the shown rectangle: two bars at most, never the whole output.
  void fill_letterbox(Size output, const SDL_Rect& shown) {
    const SDL_Rect bars[] = {
        {0, 0, shown.x, output.height},                                              // left
        {shown.x + shown.w, 0, output.width - shown.x - shown.w, output.height},     // right
        {0, 0, output.width, shown.y},                                               // top
        {0, shown.y + shown.h, output.width, output.height - shown.y - shown.h},     // bottom
    };
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    for (const SDL_Rect& bar : bars) {
      if (bar.w > 0 && bar.h > 0) SDL_RenderFillRect(renderer_, &bar);
    }
  }

  // The texture holds the shown rectangle pixel for pixel, so the renderer only copies it.
  bool scale_into_texture(Size source) {
    const Size shown = scaler_.shown();
    if (texture_ && shown != texture_size_) drop_textures();
    if (!texture_) {
      // RGB888 has the bits of our 0xAARRGGBB and is the usual window format, so no conversion.
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, shown.width,
                                   shown.height);
      if (!texture_) return false;
      SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
      texture_size_ = shown;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return false;
    scaler_.scale(image_.data(), static_cast<std::size_t>(source.width), static_cast<std::uint32_t*>(pixels),
                  static_cast<std::size_t>(pitch) / sizeof(std::uint32_t));
    SDL_UnlockTexture(texture_);
    return true;
  }

  // SIGINT and SIGTERM only raise a flag; the device acts on it at its next key poll or wait.
  StopSignals stop_signals_{SIGINT, SIGTERM};
  Pacer pacer_;
  Pacer::Clock::duration present_interval_{};
  Pacer::Clock::time_point next_present_{};
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  Size texture_size_{};
  std::vector<std::uint32_t> image_ = std::vector<std::uint32_t>(text_image_width * text_image_height);
  SharpScaler scaler_;
  bool redraw_ = true;
  Shown shown_;
};

}  // namespace

namespace {

bool display_named() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

}  // namespace

bool graphical_display_reachable() {
  if (!display_named()) return false;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  const bool reachable = shows_on_a_screen();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return reachable;
}

std::unique_ptr<Device> open_window_device(const WindowConfig& config) {
  if (!display_named()) throw std::runtime_error("no graphical display to open the window on (DISPLAY is not set)");
  return std::make_unique<WindowDevice>(config);
}

}  // namespace wj
