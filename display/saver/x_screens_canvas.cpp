// The canvas of the program's own on X11: an override-redirect window over each monitor of every X
// screen of the display, each with its own 4:3 picture, black around it, and the pointer hidden. Like
// a daemon's own windows, they are placed by the program, not by a window manager, so they cover the
// monitor whether or not one runs and whatever it makes of fullscreen requests.
//
// The keyboard is grabbed, so keys typed anywhere come here; clicks come from the windows themselves,
// and the pointer's place is asked of the server at every look at the events, so that a move ends the
// run however it is made and on whichever screen (see wake_rule.h).

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "display/desktop/x11_link.h"
#include "display/saver/canvas.h"
#include "display/saver/wake_rule.h"
#include "display/saver/x_picture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

namespace wj::saver {
namespace {

using namespace std::chrono_literals;

constexpr long window_events =
    KeyPressMask | ButtonPressMask | PointerMotionMask | StructureNotifyMask | VisibilityChangeMask | ExposureMask;
// How often a keyboard grab that failed (another program holding one) is tried again.
constexpr auto grab_retry = 250ms;

// One monitor's window and the picture drawn in it.
struct Output {
  int screen = 0;
  Window window = 0;
  Colormap colours = 0;
  std::unique_ptr<XPicture> picture;
  bool mapped = false, covered = false;
};

// The monitors of a screen, where RandR names them; else the whole screen.
std::vector<Rect> monitors_of(::Display* display, int screen) {
  std::vector<Rect> monitors;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (XRRQueryExtension(display, &event_base, &error_base) && XRRQueryVersion(display, &major, &minor) &&
      (major > 1 || (major == 1 && minor >= 5))) {
    int count = 0;
    if (XRRMonitorInfo* info = XRRGetMonitors(display, RootWindow(display, screen), True, &count)) {
      for (int i = 0; i < count; ++i) {
        if (info[i].width > 0 && info[i].height > 0) {
          monitors.push_back({info[i].x, info[i].y, info[i].width, info[i].height});
        }
      }
      XRRFreeMonitors(info);
    }
  }
  if (monitors.empty()) monitors.push_back({0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)});
  return monitors;
}

// A cursor that shows nothing.
Cursor blank_cursor(::Display* display, Window root) {
  const char nothing[1] = {0};
  const Pixmap bitmap = XCreateBitmapFromData(display, root, nothing, 1, 1);
  XColor black{};
  const Cursor cursor = XCreatePixmapCursor(display, bitmap, bitmap, &black, &black, 0, 0);
  XFreePixmap(display, bitmap);
  return cursor;
}

class ScreensCanvas final : public Canvas {
 public:
  ScreensCanvas() {
    display_ = XOpenDisplay(nullptr);
    if (!display_) throw std::runtime_error("cannot open the X display");
    end_on_lost_display(lost_display_status);
    previous_handler_ = note_x_errors();
    try {
      for (int screen = 0; screen < ScreenCount(display_); ++screen) open_screen(screen);
      XSync(display_, False);
      take_x_error();
      power_.emplace(display_);
      grab_keyboard();
      const auto pointer = pointer_place();
      wake_rule_.emplace(pointer.x, pointer.y, pointer.screen);
    } catch (...) {
      close();
      throw;
    }
    opened_ = std::chrono::steady_clock::now();
  }
  ~ScreensCanvas() override { close(); }
  ScreensCanvas(const ScreensCanvas&) = delete;
  ScreensCanvas& operator=(const ScreensCanvas&) = delete;

  void take_events(std::chrono::milliseconds timeout) override {
    take_x_events(display_, timeout, [this](const XEvent& event) { take_event(event); });
    wake_on(pointer_place());
    if (!grabbed_) grab_keyboard();
    powered_off_ = power_->off();
    take_x_error();
  }

  bool ended() const override { return woken_; }

  bool visible() const override {
    if (powered_off_) return false;
    for (const Output& output : outputs_) {
      if (output.mapped && !output.covered) return true;
    }
    return false;
  }

  void show_picture(const Display& display) override {
    for (Output& output : outputs_) {
      if (output.mapped && !output.covered) output.picture->show(display);
    }
    // The server has every frame before the next is drawn into the shared memory.
    XSync(display_, False);
  }

 private:
  void open_screen(int screen) {
    XVisualInfo visual{};
    if (!XMatchVisualInfo(display_, screen, 24, TrueColor, &visual)) {
      throw std::runtime_error("screen " + std::to_string(screen) + " has no 24-bit colour");
    }
    const auto layout = layout_of(*visual.visual, visual.depth);
    if (!layout) throw std::runtime_error("screen " + std::to_string(screen) + " has no 24-bit colour");
    const Window root = RootWindow(display_, screen);
    const Cursor cursor = blank_cursor(display_, root);
    for (const Rect& monitor : monitors_of(display_, screen)) {
      Output& output = outputs_.emplace_back();
      output.screen = screen;
      output.colours = XCreateColormap(display_, root, visual.visual, AllocNone);
      XSetWindowAttributes attributes{};
      attributes.override_redirect = True;
      attributes.background_pixel = layout->alpha_mask;  // black
      attributes.border_pixel = 0;
      attributes.colormap = output.colours;
      attributes.event_mask = window_events;
      attributes.cursor = cursor;
      output.window = XCreateWindow(display_, root, monitor.x, monitor.y, static_cast<unsigned>(monitor.width),
                                    static_cast<unsigned>(monitor.height), 0, visual.depth, InputOutput,
                                    visual.visual,
                                    CWOverrideRedirect | CWBackPixel | CWBorderPixel | CWColormap | CWEventMask |
                                        CWCursor,
                                    &attributes);
      XStoreName(display_, output.window, "Wobblejar");
      output.picture = std::make_unique<XPicture>(display_, output.window, visual.visual, visual.depth, *layout,
                                                  Size{monitor.width, monitor.height});
      XMapRaised(display_, output.window);
      output.mapped = true;  // not managed: mapped as soon as the server has the request
    }
    XFreeCursor(display_, cursor);
  }

  void close() {
    if (!display_) return;
    if (grabbed_) XUngrabKeyboard(display_, CurrentTime);
    for (Output& output : outputs_) {
      output.picture.reset();
      XDestroyWindow(display_, output.window);
      XFreeColormap(display_, output.colours);
    }
    outputs_.clear();
    XSync(display_, False);
    XSetErrorHandler(previous_handler_);
    XCloseDisplay(display_);
    display_ = nullptr;
  }

  // Keys typed anywhere on the display come to the first window.
  void grab_keyboard() {
    const auto now = std::chrono::steady_clock::now();
    if (outputs_.empty() || now < next_grab_) return;
    next_grab_ = now + grab_retry;
    grabbed_ = XGrabKeyboard(display_, outputs_.front().window, False, GrabModeAsync, GrabModeAsync, CurrentTime) ==
               GrabSuccess;
  }

  InputEvent pointer_place() {
    InputEvent place{InputKind::motion};
    Window root = 0, child = 0;
    int window_x = 0, window_y = 0;
    unsigned buttons = 0;
    XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &place.x, &place.y, &window_x, &window_y,
                  &buttons);
    place.screen = screen_of_root(root);
    return place;
  }

  int screen_of_root(Window root) const {
    for (int screen = 0; screen < ScreenCount(display_); ++screen) {
      if (RootWindow(display_, screen) == root) return screen;
    }
    return 0;
  }

  Output* output_of(Window window) {
    for (Output& output : outputs_) {
      if (output.window == window) return &output;
    }
    return nullptr;
  }

  void take_event(const XEvent& event) {
    switch (event.type) {
      case KeyPress: wake_on({InputKind::key}); return;
      case ButtonPress: wake_on({InputKind::button}); return;
      case MotionNotify:
        wake_on({InputKind::motion, event.xmotion.x_root, event.xmotion.y_root, screen_of_root(event.xmotion.root)});
        return;
      default: break;
    }
    Output* output = output_of(event.xany.window);
    if (!output) return;
    switch (event.type) {
      case ConfigureNotify: output->picture->resize({event.xconfigure.width, event.xconfigure.height}); break;
      case DestroyNotify: woken_ = true; break;  // someone took the window away: the run is over
      case UnmapNotify: output->mapped = false; break;
      case MapNotify:
        output->mapped = true;
        output->picture->redraw_bars();
        break;
      case VisibilityNotify:
        output->covered = event.xvisibility.state == VisibilityFullyObscured;
        output->picture->redraw_bars();
        break;
      case Expose: output->picture->redraw_bars(); break;
      default: break;
    }
  }

  void wake_on(const InputEvent& input) {
    if (wake_rule_ && wake_rule_->ends_run(input, std::chrono::steady_clock::now() - opened_)) woken_ = true;
  }

  ::Display* display_ = nullptr;
  XErrorHandler previous_handler_ = nullptr;
  std::vector<Output> outputs_;
  std::optional<DisplayPower> power_;
  std::optional<WakeRule> wake_rule_;
  std::chrono::steady_clock::time_point opened_{}, next_grab_{};
  bool grabbed_ = false, powered_off_ = false, woken_ = false;
};

}  // namespace

std::unique_ptr<Canvas> open_x_screens_canvas() { return std::make_unique<ScreensCanvas>(); }

}  // namespace wj::saver
