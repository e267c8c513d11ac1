// The canvas of a given X window: the screensaver daemon's window, the root window or a settings
// dialog's preview. Only structure, visibility and exposure events are asked for on it, never keys or
// the pointer, which belong to whoever made the window. Frames go through shared memory when the
// server offers it, each waited for before the next is drawn.
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>

#include "display/desktop/colour_table.h"
#include "display/desktop/layout.h"
#include "display/desktop/sharp_scale.h"
#include "display/desktop/x11_link.h"
#include "display/saver/canvas.h"

// After our headers: Xlib defines macros such as Status and None.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/dpms.h>

namespace wj::saver {
namespace {

using namespace std::chrono_literals;

constexpr auto display_power_check = 1s;

// The last protocol error; Xlib reports errors through a handler of the whole process.
int last_error_code = 0;
XID last_error_resource = 0;
extern "C" int note_x_error(::Display*, XErrorEvent* error) {
  last_error_code = error->error_code;
  last_error_resource = error->resourceid;
  return 0;
}

// Where a visual of whole-byte red, green and blue puts them; nothing for any other visual. A
// direct-colour window (SDL makes them, for gamma ramps) shows them through its owner's colour map.
std::optional<PixelLayout> layout_of(const Visual& visual, int depth) {
  auto shift_of = [](unsigned long mask) -> int {
    for (int shift = 0; shift <= 24; shift += 8) {
      if (mask == 0xFFul << shift) return shift;
    }
    return -1;
  };
  const int red = shift_of(visual.red_mask), green = shift_of(visual.green_mask), blue = shift_of(visual.blue_mask);
  if ((visual.c_class != TrueColor && visual.c_class != DirectColor) || red < 0 || green < 0 || blue < 0 || (depth != 24 && depth != 32)) return {};
  // In a 32-bit visual the fourth byte is alpha: kept full, so the picture is opaque.
  const auto colour_bits = static_cast<std::uint32_t>(visual.red_mask | visual.green_mask | visual.blue_mask);
  return PixelLayout{red, green, blue, depth == 32 ? ~colour_bits : 0u};
}

std::string hex_id(XID id) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(id));
  return text;
}

// The shown rectangle's pixels, as the server takes them: shared memory, or a plain image sent over.
class FrameBuffer {
 public:
  FrameBuffer(::Display* display, Visual* visual, int depth, Size size, bool try_shared) : display_(display) {
    if (try_shared) make_shared(visual, depth, size);
    if (!image_) make_plain(visual, depth, size);
    if (image_->bits_per_pixel != 32 || image_->byte_order != LSBFirst) {
      release();
      throw std::runtime_error("the window's pixels are not 32-bit words");
    }
  }
  ~FrameBuffer() { release(); }
  FrameBuffer(const FrameBuffer&) = delete;
  FrameBuffer& operator=(const FrameBuffer&) = delete;

  bool shared() const { return shared_; }
  std::uint32_t* pixels() const { return reinterpret_cast<std::uint32_t*>(image_->data); }
  std::size_t pitch() const { return static_cast<std::size_t>(image_->bytes_per_line) / sizeof(std::uint32_t); }

  void put(Window window, GC gc, int x, int y) {
    if (shared_) {
      XShmPutImage(display_, window, gc, image_, 0, 0, x, y, static_cast<unsigned>(image_->width),
                   static_cast<unsigned>(image_->height), False);
    } else {
      XPutImage(display_, window, gc, image_, 0, 0, x, y, static_cast<unsigned>(image_->width),
                static_cast<unsigned>(image_->height));
    }
  }

 private:
  void make_shared(Visual* visual, int depth, Size size) {
    XImage* image = XShmCreateImage(display_, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &segment_,
                                    static_cast<unsigned>(size.width), static_cast<unsigned>(size.height));
    if (!image) return;
    segment_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * image->height,
                            IPC_CREAT | 0600);
    if (segment_.shmid < 0) {
      XDestroyImage(image);
      return;
    }
    segment_.shmaddr = image->data = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
    segment_.readOnly = False;
    last_error_code = 0;
    const bool attached = segment_.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(display_, &segment_) &&
                          (XSync(display_, False), last_error_code == 0);
    // Marked for removal at once: the segment goes when both sides have let it go, however the
    // program ends.
    shmctl(segment_.shmid, IPC_RMID, nullptr);
    if (!attached) {  // a server on another machine cannot share our memory
      if (segment_.shmaddr != reinterpret_cast<char*>(-1)) shmdt(segment_.shmaddr);
      image->data = nullptr;
      XDestroyImage(image);
      return;
    }
    image_ = image;
    shared_ = true;
  }

  void make_plain(Visual* visual, int depth, Size size) {
    image_ = XCreateImage(display_, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                          static_cast<unsigned>(size.width), static_cast<unsigned>(size.height), 32, 0);
    if (!image_) throw std::runtime_error("cannot make an image for the window");
    image_->data = static_cast<char*>(std::calloc(static_cast<std::size_t>(image_->bytes_per_line), 
                                                  static_cast<std::size_t>(image_->height)));
    if (!image_->data) {
      XDestroyImage(image_);
      image_ = nullptr;
      throw std::runtime_error("cannot make an image for the window");
    }
  }

  void release() {
    if (!image_) return;
    if (shared_) {
      XShmDetach(display_, &segment_);
      XSync(display_, False);
      shmdt(segment_.shmaddr);
      image_->data = nullptr;
    }
    XDestroyImage(image_);  // frees a plain image's pixels too
    image_ = nullptr;
  }

  ::Display* display_;
  XImage* image_ = nullptr;
  XShmSegmentInfo segment_{};
  bool shared_ = false;
};

class WindowCanvas final : public Canvas {
 public:
  explicit WindowCanvas(std::uint32_t window) {
    display_ = XOpenDisplay(nullptr);
    if (!display_) throw std::runtime_error("cannot open the X display");
    end_on_lost_display(lost_display_status);
    previous_handler_ = XSetErrorHandler(note_x_error);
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
    if (timeout > 0ms && XPending(display_) == 0) {
      pollfd connection{ConnectionNumber(display_), POLLIN, 0};
      poll(&connection, 1, static_cast<int>(timeout.count()));  // a signal ends the wait early
    }
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      take_event(event);
    }
    note_errors();
    check_display_power();
  }

  bool ended() const override { return gone_; }
  bool visible() const override { return !gone_ && mapped_ && !covered_ && !powered_off_; }

  void show_picture(const Display& display) override {
    if (gone_) return;
    const Rect shown = fit_four_by_three(size_);
    if (shown.width <= 0 || shown.height <= 0) return;
    const Size shown_size{shown.width, shown.height};
    if (!frame_ || scaler_.shown() != shown_size) {
      frame_.reset();
      frame_ = std::make_unique<FrameBuffer>(display_, visual_, depth_, shown_size, shm_);
      scaler_.configure({picture_width, picture_height}, shown_size);
      bars_due_ = true;
    }
    if (!colours_ || display.palette != coloured_palette_) {
      colours_ = build_colour_table(display.palette, layout_);
      coloured_palette_ = display.palette;
    }
    scaler_.scale(display.memory.data(), picture_width, *colours_, frame_->pixels(), frame_->pitch());
    if (bars_due_) fill_bars(shown);
    frame_->put(window_, gc_, shown.x, shown.y);
    // The server has the frame before the next is drawn into the shared memory; errors show now.
    XSync(display_, False);
    note_errors();
  }

 private:
  void attach(Window window) {
    window_ = window;
    XWindowAttributes attributes{};
    last_error_code = 0;
    if (!XGetWindowAttributes(display_, window_, &attributes) || last_error_code != 0) {
      throw std::runtime_error("there is no window " + hex_id(window_));
    }
    const auto layout = layout_of(*attributes.visual, attributes.depth);
    if (!layout) throw std::runtime_error("window " + hex_id(window_) + " does not take 24-bit colour");
    layout_ = *layout;
    visual_ = attributes.visual;
    depth_ = attributes.depth;
    FrameBuffer{display_, visual_, depth_, {1, 1}, false};  // throws now for pixels it cannot write
    size_ = {attributes.width, attributes.height};
    mapped_ = attributes.map_state == IsViewable;
    XSelectInput(display_, window_, StructureNotifyMask | VisibilityChangeMask | ExposureMask);
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    XSetForeground(display_, gc_, layout_.alpha_mask);  // black, opaque
    int event_base = 0, error_base = 0;
    shm_ = XShmQueryExtension(display_);
    dpms_ = DPMSQueryExtension(display_, &event_base, &error_base) && DPMSCapable(display_);
    XSync(display_, False);
    note_errors();
    if (gone_) throw std::runtime_error("window " + hex_id(window_) + " went away");
  }

  void close() {
    frame_.reset();
    if (gc_) XFreeGC(display_, gc_);
    gc_ = nullptr;
    if (display_) {
      XSync(display_, False);
      XSetErrorHandler(previous_handler_);
      XCloseDisplay(display_);
    }
    display_ = nullptr;
  }

  void take_event(const XEvent& event) {
    if (event.xany.window != window_) return;
    switch (event.type) {
      case ConfigureNotify:
        size_ = {event.xconfigure.width, event.xconfigure.height};
        bars_due_ = true;
        break;
      case DestroyNotify: gone_ = true; break;
      case UnmapNotify: mapped_ = false; break;
      case MapNotify:
        mapped_ = true;
        bars_due_ = true;
        break;
      case VisibilityNotify:
        covered_ = event.xvisibility.state == VisibilityFullyObscured;
        bars_due_ = true;
        break;
      case Expose: bars_due_ = true; break;
      default: break;
    }
  }

  // A request on a window that was destroyed meanwhile fails with BadWindow (or BadDrawable).
  void note_errors() {
    if ((last_error_code == BadWindow || last_error_code == BadDrawable) && last_error_resource == window_) {
      gone_ = true;
    }
    last_error_code = 0;
  }

  void check_display_power() {
    if (!dpms_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < next_power_check_) return;
    next_power_check_ = now + display_power_check;
    CARD16 level = DPMSModeOn;
    BOOL enabled = False;
    powered_off_ = DPMSInfo(display_, &level, &enabled) && enabled && level != DPMSModeOn;
  }

  // Black around the shown rectangle: up to four bars, drawn when the window's size or exposure changed.
  void fill_bars(const Rect& shown) {
    const XRectangle bars[] = {
        {0, 0, static_cast<unsigned short>(shown.x), static_cast<unsigned short>(size_.height)},
        {static_cast<short>(shown.x + shown.width), 0,
         static_cast<unsigned short>(size_.width - shown.x - shown.width), static_cast<unsigned short>(size_.height)},
        {0, 0, static_cast<unsigned short>(size_.width), static_cast<unsigned short>(shown.y)},
        {0, static_cast<short>(shown.y + shown.height), static_cast<unsigned short>(size_.width),
         static_cast<unsigned short>(size_.height - shown.y - shown.height)},
    };
    for (const XRectangle& bar : bars) {
      if (bar.width > 0 && bar.height > 0) XFillRectangle(display_, window_, gc_, bar.x, bar.y, bar.width, bar.height);
    }
    bars_due_ = false;
  }

  ::Display* display_ = nullptr;
  int (*previous_handler_)(::Display*, XErrorEvent*) = nullptr;
  Window window_ = 0;
  Visual* visual_ = nullptr;
  int depth_ = 24;
  GC gc_ = nullptr;
  bool shm_ = false, dpms_ = false;
  Size size_{};
  bool mapped_ = false, covered_ = false, powered_off_ = false, gone_ = false, bars_due_ = true;
  std::chrono::steady_clock::time_point next_power_check_{};
  std::unique_ptr<FrameBuffer> frame_;
  PixelLayout layout_ = argb_layout;
  std::optional<ColourTable> colours_;  // for coloured_palette_, in the window's layout
  Palette coloured_palette_{};
  SharpScaler scaler_;
};

}  // namespace

std::unique_ptr<Canvas> open_window_canvas(std::uint32_t window) { return std::make_unique<WindowCanvas>(window); }

}  // namespace wj::saver
