// The canvas of a given X window: the screensaver daemon's window, the root window or a settings
// dialog's preview. Only structure, visibility and exposure events are asked for on it, never keys or
// the pointer, which belong to whoever made the window. Structure events are also asked for on each of
// its ancestors, so that the window is known to be unviewable however it comes to be: unmapped
// itself, or under an unmapped parent.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "display/desktop/x11_link.h"
#include "display/saver/canvas.h"
#include "display/saver/x_picture.h"

#include <X11/Xlib.h>

namespace wj::saver {
namespace {

using namespace std::chrono_literals;

class WindowCanvas final : public Canvas {
 public:
  explicit WindowCanvas(std::uint32_t window) {
    display_ = XOpenDisplay(nullptr);
    if (!display_) throw std::runtime_error("cannot open the X display");
    end_on_lost_display(lost_display_status);
    previous_handler_ = note_x_errors();
    try {
      attach(window ? window : DefaultRootWindow(display_));
    } catch (...) {
      close();
      throw;
    }
  }
  ~WindowCanvas() override { close(); }
  WindowCanvas(const WindowCanvas&) = delete;
  WindowCanvas& operator=(const WindowCanvas&) = delete;

  void take_events(std::chrono::milliseconds timeout) override {
    take_x_events(display_, timeout, [this](const XEvent& event) { take_event(event); });
    if (viewability_due_) check_viewable();
    note_errors();
    powered_off_ = power_->off();
  }

  bool ended() const override { return gone_; }
  bool visible() const override { return !gone_ && viewable_ && !covered_ && !powered_off_; }

  void show_picture(const Display& display) override {
    if (gone_) return;
    picture_->show(display);
    // The server has the frame before the next is drawn into the shared memory; errors show now.
    XSync(display_, False);
    note_errors();
  }

 private:
  void attach(Window window) {
    window_ = window;
    XWindowAttributes attributes{};
    take_x_error();
    if (!XGetWindowAttributes(display_, window_, &attributes) || take_x_error().code != 0) {
      throw std::runtime_error("there is no window " + hex_id(window_));
    }
    const auto layout = layout_of(*attributes.visual, attributes.depth);
    if (!layout) throw std::runtime_error("window " + hex_id(window_) + " does not take 24-bit colour");
    picture_ = std::make_unique<XPicture>(display_, window_, attributes.visual, attributes.depth, *layout,
                                          Size{attributes.width, attributes.height});
    viewable_ = attributes.map_state == IsViewable;
    XSelectInput(display_, window_, StructureNotifyMask | VisibilityChangeMask | ExposureMask);
    watch_ancestors();
    power_.emplace(display_);
    XSync(display_, False);
    note_errors();
    if (gone_) throw std::runtime_error("window " + hex_id(window_) + " went away");
  }

  void close() {
    picture_.reset();
    if (display_) {
      for (Window ancestor : ancestors_) XSelectInput(display_, ancestor, NoEventMask);
      XSync(display_, False);
      XSetErrorHandler(previous_handler_);
      XCloseDisplay(display_);
    }
    display_ = nullptr;
  }

  // Structure events of every ancestor below the root: their maps, unmaps and reparenting.
  void watch_ancestors() {
    for (Window ancestor : ancestors_) XSelectInput(display_, ancestor, NoEventMask);
    ancestors_.clear();
    Window at = window_;
    for (;;) {
      Window root = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(display_, at, &root, &parent, &children, &count)) break;
      if (children) XFree(children);
      if (parent == 0 || parent == root) break;
      ancestors_.push_back(parent);
      XSelectInput(display_, parent, StructureNotifyMask);
      at = parent;
    }
  }

  // The window and all its ancestors mapped.
  void check_viewable() {
    viewability_due_ = false;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, window_, &attributes)) viewable_ = attributes.map_state == IsViewable;
  }

  void take_event(const XEvent& event) {
    if (event.xany.window != window_) {
      take_ancestor_event(event);
      return;
    }
    switch (event.type) {
      case ConfigureNotify: picture_->resize({event.xconfigure.width, event.xconfigure.height}); break;
      case DestroyNotify: gone_ = true; break;
      case UnmapNotify: viewable_ = false; break;
      case MapNotify:
        viewability_due_ = true;  // viewable only if the ancestors are mapped too
        picture_->redraw_bars();
        break;
      case ReparentNotify:
        watch_ancestors();
        viewability_due_ = true;
        break;
      case VisibilityNotify:
        covered_ = event.xvisibility.state == VisibilityFullyObscured;
        picture_->redraw_bars();
        break;
      case Expose: picture_->redraw_bars(); break;
      default: break;
    }
  }

  void take_ancestor_event(const XEvent& event) {
    switch (event.type) {
      case MapNotify:
      case UnmapNotify: viewability_due_ = true; break;
      case ReparentNotify:
      case DestroyNotify:
        watch_ancestors();
        viewability_due_ = true;
        break;
      default: break;
    }
  }

  // A request on a window that was destroyed meanwhile fails with BadWindow (or BadDrawable).
  void note_errors() {
    const XErrorNote error = take_x_error();
    if ((error.code == BadWindow || error.code == BadDrawable) && error.resource == window_) gone_ = true;
  }

  ::Display* display_ = nullptr;
  XErrorHandler previous_handler_ = nullptr;
  Window window_ = 0;
  std::vector<Window> ancestors_;  // below the root, nearest first
  std::unique_ptr<XPicture> picture_;
  std::optional<DisplayPower> power_;
  bool viewable_ = false, viewability_due_ = false, covered_ = false, powered_off_ = false, gone_ = false;
};

}  // namespace

std::unique_ptr<Canvas> open_window_canvas(std::uint32_t window) { return std::make_unique<WindowCanvas>(window); }

}  // namespace wj::saver
