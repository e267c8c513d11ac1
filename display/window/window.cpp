/*
 * Shows the_display in an SDL window and turns the window's events into keys in the queue. The
 * program drives it through the Device calls: mode changes and text go to show at once, while
 * key_poll shows at most one frame per refresh, updates the title, waits out the pass and then
 * takes events. Drawing goes through show, which does nothing when shown_ matches the display and
 * redraw_ is clear. Events that change the window set redraw_, and the next show does the drawing.
 * Closing the window or a stop signal leaves window_ null, and later calls then find nothing to
 * draw on.
 */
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

#include "display/console_font/text_image.h"
#include "display/desktop/colour_table.h"
#include "display/desktop/fullscreen.h"
#include "display/desktop/layout.h"
#include "display/desktop/visibility.h"
#include "display/desktop/window_screen.h"
#include "display/desktop/x11_link.h"
#include "display/pacer.h"
#include "display/stop_signals.h"
#include "display/window/key_map.h"
#include "display/window/window_icon.h"
#include "display/window/window_title.h"

namespace wj {
namespace {

// An empty variable counts as unset, so DISPLAY= gives null just as a missing DISPLAY does.
const char* environment(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// A Wayland display's socket is found in XDG_RUNTIME_DIR unless it is named by an absolute path;
// without either, libwayland can only fail, and says so on standard error.
const char* why_wayland_cannot_start() {
  const char* name = environment("WAYLAND_DISPLAY");
  if (name && name[0] != '/' && !environment("XDG_RUNTIME_DIR")) return "XDG_RUNTIME_DIR is not set";
  return nullptr;
}

// Only the video drivers whose display is named, and can be reached, are tried, so that a driver
// with nothing to talk to says nothing; SDL_VIDEODRIVER in the environment still wins.
void start_video() {
  // SDL would otherwise install handlers of its own for SIGINT and SIGTERM and turn them into
  // SDL_QUIT, while stop_signals_ needs the signals itself.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const char* x11 = environment("DISPLAY");
  const char* wayland = environment("WAYLAND_DISPLAY");
  const bool try_wayland = wayland && !why_wayland_cannot_start();
  // At least one of the two names must be set here, which callers check with display_named. With
  // both set the message names DISPLAY, whose driver is tried first.
  auto cannot_open = [&](const std::string& why) {
    return std::runtime_error(std::string("cannot open the window on the display ") + (x11 ? x11 : wayland) + " (" +
                              (x11 ? "DISPLAY" : "WAYLAND_DISPLAY") + "): " + why);
  };
  if (!x11 && !try_wayland) throw cannot_open(why_wayland_cannot_start());
  SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 && try_wayland ? "x11,wayland" : x11 ? "x11" : "wayland");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::string why = x11 ? why_display_unreachable(x11) : "";
    throw cannot_open(why.empty() ? SDL_GetError() : why);
  }
}

bool display_named() { return environment("DISPLAY") || environment("WAYLAND_DISPLAY"); }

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
  explicit WindowDevice(const WindowConfig& config) : config_(config), pacer_(config.rate) {
    start_video();
    try {
      open();
    } catch (...) {
      // The destructor does not run for a constructor that throws, so a half-opened window is
      // undone here. start_video stays outside the try, as its failure leaves no video system to
      // quit.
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

  void mode_changed(Mode mode) override {
    // After the restart the next palette seen counts as 0, so the picture does not carry on an
    // earlier picture's count.
    if (mode == Mode::graphics) palette_count_.restart();
    show();
  }

  void text_written(std::string_view text) override {
    if (stop_signal_) return;  // ended by a signal: nothing more is written
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    show();
  }

  void key_poll() override {
    // A display cannot show frames faster than it refreshes, so the passes in between go unshown.
    const auto now = Pacer::Clock::now();
    if (frame_gate_.admit(now)) show();
    // The palette is counted on each graphics pass, even one the frame gate leaves unshown, so a
    // palette that lasts a single pass is not missed.
    if (the_display.mode == Mode::graphics) palette_ = palette_count_.see(the_display.palette);
    update_title(now);
    pacer_.wait_for_next_pass();
    // Events come after the wait, so keys pressed during it are in the queue when the caller looks
    // next.
    take_events(0);
  }

  void wait_for_key() override {
    show();
    while (!keys_waiting()) {
      // A stop signal alone may not wake SDL, so the 100 ms limit bounds how long it goes
      // unnoticed.
      take_events(100);
      show();  // the window may have been resized or uncovered meanwhile
    }
    pacer_.restart();
  }

 private:
  void open() {
    const RenderPath path = choose_render_path(config_.renderer, config_.renderer == RendererChoice::automatic
                                                                      ? probe_gpu()
                                                                      : GpuProbe{});
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) end_on_lost_display(lost_display_status);
    SDL_DisplayMode desktop{};
    Size size{960, 720};
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) size = default_window_size({desktop.w, desktop.h});
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    // SDL's OpenGL renderers recreate a window that lacks this flag. The six-letter prefix also
    // matches the opengles drivers, and without a hint OpenGL is assumed.
    if (path == RenderPath::gpu && (!driver || std::strncmp(driver, "opengl", 6) == 0)) flags |= SDL_WINDOW_OPENGL;
    window_ = SDL_CreateWindow("Wobblejar", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height,
                               flags);
    if (!window_) fail("cannot open the window");
    set_window_icon(window_);
    SDL_SetWindowMinimumSize(window_, smallest_window.width, smallest_window.height);
    SDL_DisplayMode mode{};
    // SDL reports 0 for an unknown refresh rate, and 60 then stands in; at 60 Hz the gate's
    // interval is 1.0 / 60 s, about 16.7 ms.
    const int refresh = SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
    frame_gate_.set_interval(
        std::chrono::duration_cast<Pacer::Clock::duration>(std::chrono::duration<double>(1.0 / refresh)));
    screen_ = path == RenderPath::gpu ? open_gpu_screen(window_) : open_software_screen(window_);
    SDL_ShowWindow(window_);
    watch_visibility(window_);
    if (config_.fullscreen) set_fullscreen(true);
    SDL_StartTextInput();
    redraw_ = true;
  }

  // Runs from end_run and again from the destructor, so it must cope with a window already gone.
  // The screen goes first because it was opened on the window.
  void close() {
    screen_.reset();
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
  }

  // The window is gone (closed, or a stop signal): Esc waits for ever and nothing more is shown.
  void end_run() {
    close();
    hold_key(0x1B);
  }

  bool fullscreen() const {
    return fullscreen_way_ == FullscreenWay::covering || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP);
  }

  // Fullscreen on the window's display however the desktop allows (fullscreen.h), and back to the
  // place and size the window had.
  void set_fullscreen(bool on) {
    if (on == fullscreen()) return;
    if (on) {
      SDL_Rect bounds{};
      // SDL gives a negative index when it cannot tell the display, and display 0 is then taken.
      // Without bounds the window stays as it is.
      if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &bounds) != 0) return;
      SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
      SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
      fullscreen_way_ = enter_fullscreen(window_, bounds);
    } else {
      leave_fullscreen(window_, fullscreen_way_, windowed_);
      fullscreen_way_ = FullscreenWay::none;
    }
    redraw_ = true;
  }

  void take_events(int wait_ms) {
    SDL_Event event;
    bool got = wait_ms > 0 ? SDL_WaitEventTimeout(&event, wait_ms) : SDL_PollEvent(&event);
    for (; got; got = SDL_PollEvent(&event)) take_event(event);
    // end_run clears window_, so a signal is acted on once even if raised goes on reporting it.
    // The callback runs last, when the window is already gone.
    if (const int signal = stop_signals_.raised(); signal != 0 && window_) {
      stop_signal_ = signal;
      end_run();
      if (config_.stopped_by_signal) config_.stopped_by_signal(signal);
    }
  }

  void take_window_event(const SDL_WindowEvent& event) {
    // end_run destroys screen_, so a close event must not reach the calls below.
    if (event.event == SDL_WINDOWEVENT_CLOSE) return end_run();
    visibility_.take_window_event(event.event);
    screen_->take_event(event);
    redraw_ = true;
  }

  void take_event(const SDL_Event& event) {
    // A close can be followed by more events in the same drain; they are dropped here because
    // screen_ is already gone.
    if (!window_) return;
    switch (event.type) {
      case SDL_QUIT: end_run(); return;
      case SDL_WINDOWEVENT: take_window_event(event.window); return;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        screen_->take_render_reset();
        redraw_ = true;
        return;
      case SDL_SYSWMEVENT:
        if (const auto covered = fully_obscured(event)) {
          visibility_.take_fully_obscured(*covered);
          redraw_ = true;
        }
        return;
      default: break;
    }
    const KeyBytes typed = translate_key_event(event);
    if (typed.toggle_fullscreen) set_fullscreen(!fullscreen());
    for (int i = 0; i < typed.count; ++i) push_key(typed.bytes[i]);
  }

  void update_title(Pacer::Clock::time_point now) {
    if (!window_) return;
    const TitleFacts facts{the_display.mode == Mode::graphics,
                           config_.screen_number ? config_.screen_number() : 0, palette_};
    if (const auto title = title_schedule_.title_to_set(facts, now)) set_window_title(window_, *title);
  }

  bool display_changed() const {
    const Display& d = the_display;
    // The mode is compared first because remember_shown fills only the half of shown_ that belongs
    // to its mode; the other half may be stale.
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

  // Brings the display to the window, unless the window already shows it or cannot be seen.
  void show() {
    if (!window_ || !visibility_.visible() || (!redraw_ && !display_changed())) return;
    const PixelLayout layout = screen_->layout();
    IndexedFrame frame{};
    if (the_display.mode == Mode::text) {
      draw_text_screen(the_display.text, text_image_.data(), text_image_width);
      colours_ = build_text_colour_table(layout);
      // The frame only points at the image and at colours_, which are members so that they outlast
      // this block.
      frame = {text_image_.data(), text_image_width, {text_image_width, text_image_height}, &colours_};
    } else {
      colours_ = build_colour_table(the_display.palette, layout);
      frame = {picture(), picture_width, {picture_width, picture_height}, &colours_};
    }
    // On failure shown_ and redraw_ stay as they were, so the next show tries again.
    if (!screen_->show(frame)) return;
    remember_shown();
    redraw_ = false;
  }

  WindowConfig config_;
  // SIGINT, SIGTERM and SIGHUP only raise a flag; the device acts on it at its next key poll or wait.
  StopSignals stop_signals_{SIGINT, SIGTERM, SIGHUP};
  int stop_signal_ = 0;
  Pacer pacer_;
  FrameGate frame_gate_;
  SDL_Window* window_ = nullptr;
  std::unique_ptr<WindowScreen> screen_;
  FullscreenWay fullscreen_way_ = FullscreenWay::none;
  SDL_Rect windowed_{};
  WindowVisibility visibility_;
  std::vector<std::uint8_t> text_image_ = std::vector<std::uint8_t>(text_image_width * text_image_height);
  ColourTable colours_{};
  // Forces a draw even when the contents match shown_, as after a resize or a renderer reset.
  bool redraw_ = true;
  Shown shown_;
  PaletteCount palette_count_;
  int palette_ = 0;
  TitleSchedule title_schedule_;
};

}  // namespace

std::string why_no_graphical_display() {
  if (!display_named()) return "no graphical display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
  try {
    // The video system is really started, then stopped again below, so opening the window later
    // starts it afresh. A failed start leaves nothing to stop.
    start_video();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return "";
}

std::unique_ptr<Device> open_window_device(const WindowConfig& config) {
  if (!display_named()) {
    throw std::runtime_error("no graphical display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)");
  }
  return std::make_unique<WindowDevice>(config);
}

}  // namespace wj
