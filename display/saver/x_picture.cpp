/*
 * Fits each frame to a 4:3 rectangle, scales it through the palette into an X image and puts that
 * into the window, filling the bars first when they are due. The image belongs to a FrameBuffer,
 * rebuilt when the shown size changes, which tries shared memory and falls back to sending the
 * pixels over the connection. Protocol errors reach two process-wide variables through one
 * handler, some time after the request that caused them. note_x_errors() therefore comes before
 * the first frame: without it, a refused shared memory attach would reach Xlib's default handler,
 * which exits.
 */
#include "display/saver/x_picture.h"

#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "display/saver/bars.h"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/dpms.h>

namespace wj::saver {
namespace {

int last_error_code = 0;
XID last_error_resource = 0;
// Returning lets the program go on; Xlib ignores the value. A later error overwrites an earlier
// one that was not taken.
extern "C" int note_x_error(::Display*, XErrorEvent* error) {
  last_error_code = error->error_code;
  last_error_resource = error->resourceid;
  return 0;
}

}  // namespace

// A direct-colour window (SDL makes them, for gamma ramps) shows them through its owner's colour map.
std::optional<PixelLayout> layout_of(const Visual& visual, int depth) {
  auto shift_of = [](unsigned long mask) -> int {
    // A mask matches only as one whole byte: 0xFF0000 gives 16, while the five-bit mask 0xF800
    // gives -1 and the visual is refused.
    for (int shift = 0; shift <= 24; shift += 8) {
      if (mask == 0xFFul << shift) return shift;
    }
    return -1;
  };
  const int red = shift_of(visual.red_mask), green = shift_of(visual.green_mask), blue = shift_of(visual.blue_mask);
  if ((visual.c_class != TrueColor && visual.c_class != DirectColor) || red < 0 || green < 0 || blue < 0 || (depth != 24 && depth != 32)) return {};
  // In a 32-bit visual the fourth byte is alpha: kept full, so the picture is opaque.
  const auto colour_bits = static_cast<std::uint32_t>(visual.red_mask | visual.green_mask | visual.blue_mask);
  // With masks 0xFF0000, 0xFF00 and 0xFF, depth 32 gives an alpha mask of 0xFF000000.
  return PixelLayout{red, green, blue, depth == 32 ? ~colour_bits : 0u};
}

std::string hex_id(XID id) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(id));
  return text;
}

// The last protocol error, noted for the canvas that made the request.
XErrorHandler note_x_errors() { return XSetErrorHandler(note_x_error); }

XErrorNote take_x_error() {
  // Requests still on their way are not covered: a caller that needs their outcome calls XSync
  // first. Only the code is cleared, so the resource means nothing while the code is 0.
  const XErrorNote note{last_error_code, last_error_resource};
  last_error_code = 0;
  return note;
}

DisplayPower::DisplayPower(::Display* display) : display_(display) {
  int event_base = 0, error_base = 0;
  capable_ = DPMSQueryExtension(display_, &event_base, &error_base) && DPMSCapable(display_);
}

bool DisplayPower::off() {
  using namespace std::chrono_literals;
  const auto now = std::chrono::steady_clock::now();
  // Between checks the last answer stands; a display without DPMS stays at false.
  if (!capable_ || now < next_check_) return off_;
  next_check_ = now + 1s;
  CARD16 level = DPMSModeOn;
  BOOL enabled = False;
  // Standby and suspend count as off too, but the level counts only while DPMS is enabled.
  off_ = DPMSInfo(display_, &level, &enabled) && enabled && level != DPMSModeOn;
  return off_;
}

// The shown rectangle's pixels, as the server takes them: shared memory, or a plain image sent over.
class FrameBuffer {
 public:
  FrameBuffer(::Display* display, Visual* visual, int depth, Size size, bool try_shared) : display_(display) {
    if (try_shared) make_shared(visual, depth, size);
    if (!image_) make_plain(visual, depth, size);
    if (image_->bits_per_pixel != 32 || image_->byte_order != LSBFirst) {
      // The destructor does not run when a constructor throws, so the image is released here.
      release();
      throw std::runtime_error("the window's pixels are not 32-bit words");
    }
  }
  ~FrameBuffer() { release(); }
  FrameBuffer(const FrameBuffer&) = delete;
  FrameBuffer& operator=(const FrameBuffer&) = delete;

  bool shared() const { return shared_; }
  std::uint32_t* pixels() const { return reinterpret_cast<std::uint32_t*>(image_->data); }
  // Counted in pixels, not bytes.
  std::size_t pitch() const { return static_cast<std::size_t>(image_->bytes_per_line) / sizeof(std::uint32_t); }

  void put(Window window, GC gc, int x, int y) {
    if (shared_) {
      // False asks for no completion event, so only the caller's XSync tells when the server has
      // finished reading the pixels.
      XShmPutImage(display_, window, gc, image_, 0, 0, x, y, static_cast<unsigned>(image_->width),
                   static_cast<unsigned>(image_->height), False);
    } else {
      XPutImage(display_, window, gc, image_, 0, 0, x, y, static_cast<unsigned>(image_->width),
                static_cast<unsigned>(image_->height));
    }
  }

 private:
  void make_shared(Visual* visual, int depth, Size size) {
    // The image keeps the address of segment_ for later puts, so the segment must not move while
    // the image lives.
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
    // XShmAttach only queues the request. The noted error is cleared, then XSync brings in the
    // server's refusal, if there is one, before the code is read.
    last_error_code = 0;
    const bool attached = segment_.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(display_, &segment_) &&
                          (XSync(display_, False), last_error_code == 0);
    // Marked for removal at once: the segment goes when both sides have let it go, however the
    // program ends.
    shmctl(segment_.shmid, IPC_RMID, nullptr);
    if (!attached) {  // a server on another machine cannot share our memory
      if (segment_.shmaddr != reinterpret_cast<char*>(-1)) shmdt(segment_.shmaddr);
      // By now this address is unmapped, or is the -1 of a failed shmat, so the image must not
      // keep it.
      image->data = nullptr;
      XDestroyImage(image);
      return;
    }
    // Set only after a successful attach; on each earlier return image_ stays null and the
    // constructor turns to make_plain().
    image_ = image;
    shared_ = true;
  }

  void make_plain(Visual* visual, int depth, Size size) {
    image_ = XCreateImage(display_, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                          static_cast<unsigned>(size.width), static_cast<unsigned>(size.height), 32, 0);
    if (!image_) throw std::runtime_error("cannot make an image for the window");
    // Allocated with calloc because XDestroyImage gives the pixels back with free().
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
      // The server takes requests in order, so after XSync it has finished with earlier puts and
      // let the segment go before it is unmapped here.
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


XPicture::XPicture(::Display* display, Window window, Visual* visual, int depth, PixelLayout layout, Size size)
    : display_(display), window_(window), visual_(visual), depth_(depth), layout_(layout), size_(size) {
  // A 1x1 trial image, dropped at once. It comes before the GC is made, so a throw leaves nothing
  // behind.
  FrameBuffer{display_, visual_, depth_, {1, 1}, false};  // throws now for pixels it cannot write
  // Says only that the extension is there; whether attaching works is found out by each
  // FrameBuffer.
  shm_ = XShmQueryExtension(display_);
  gc_ = XCreateGC(display_, window_, 0, nullptr);
  XSetForeground(display_, gc_, layout_.alpha_mask);  // black, opaque
}

XPicture::~XPicture() {
  // The frame and the GC both need the connection, so the picture must go before its owner closes
  // the display.
  frame_.reset();
  if (gc_) XFreeGC(display_, gc_);
}

// The frame is kept if the fitted rectangle stays the same size: going from 1600x900 to 1920x900
// leaves a 1200x900 picture and only moves it and the bars.
void XPicture::resize(Size size) {
  size_ = size;
  bars_due_ = true;
}

void XPicture::show(const Display& display) {
  const Rect shown = fit_four_by_three(size_);
  if (shown.width <= 0 || shown.height <= 0) return;
  const Size shown_size{shown.width, shown.height};
  if (!frame_ || scaler_.shown() != shown_size) {
    // The old buffer goes first, so two are never held at once. If making the new one throws,
    // frame_ stays null and the next call tries again.
    frame_.reset();
    frame_ = std::make_unique<FrameBuffer>(display_, visual_, depth_, shown_size, shm_);
    scaler_.configure({picture_width, picture_height}, shown_size);
    bars_due_ = true;
  }
  scaler_.scale(display.memory.data(), picture_width, colours_.colours_for(display.palette, layout_), frame_->pixels(),
                frame_->pitch());
  // The bars first: one that starts beyond the coordinates' reach is drawn from over the picture's edge.
  if (bars_due_) {
    for (const Rect& bar : bars_around(size_, shown)) {
      XFillRectangle(display_, window_, gc_, bar.x, bar.y, static_cast<unsigned>(bar.width),
                     static_cast<unsigned>(bar.height));
    }
    bars_due_ = false;
  }
  // X carries positions as signed 16-bit numbers, so a picture starting too far out is left
  // undrawn.
  if (shown.x <= farthest_coordinate && shown.y <= farthest_coordinate) frame_->put(window_, gc_, shown.x, shown.y);
}

void wait_for_x_connection(::Display* display, std::chrono::milliseconds timeout) {
  // The result is ignored, as callers ask XPending afterwards. Events Xlib has already queued do
  // not wake poll, so XPending has to be asked before waiting too.
  pollfd connection{ConnectionNumber(display), POLLIN, 0};
  poll(&connection, 1, static_cast<int>(timeout.count()));
}

}  // namespace wj::saver
