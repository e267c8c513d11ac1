// The software screen: the sharp scaler writes straight into SDL's window surface, which on X11 is
// shared memory the server copies from; each frame only the rectangles the scaler wrote are sent.
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "display/desktop/sharp_scale.h"
#include "display/desktop/window_screen.h"

namespace wj {
namespace {

bool whole_bytes(int shift) { return shift % 8 == 0; }

class SoftwareScreen final : public WindowScreen {
 public:
  explicit SoftwareScreen(SDL_Window* window) : window_(window) {
    // On X11 the window surface is the window's own pixels in shared memory, which no renderer can
    // better. Wayland has no such pixels: SDL then keeps the surface in a texture that a renderer
    // shows, and refusing it a renderer leaves it no surface at all.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "x11") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) throw std::runtime_error(std::string("cannot draw in the window: ") + SDL_GetError());
    choose_layout(surface->format);
  }

  PixelLayout layout() const override { return layout_; }

  bool show(const IndexedFrame& frame) override {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);  // a new one after a size change
    if (!surface) return false;
    const Size output{surface->w, surface->h};
    const Rect shown = fit_four_by_three(output);
    if (shown.width <= 0 || shown.height <= 0) return false;
    const bool whole = bars_stale_ || surface != last_surface_ || output != last_output_;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    if (whole) fill_bars(surface, shown);
    scaler_.configure(frame.size, {shown.width, shown.height});
    auto* pixels = static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::size_t>(shown.y) * surface->pitch;
    if (direct_) {
      // The picture's pixels are what the last frame left there unless the window was drawn anew.
      if (whole) scaler_.forget_written();
      scaler_.scale_changes(frame.indices, frame.pitch, *frame.colours,
                    reinterpret_cast<std::uint32_t*>(pixels) + shown.x,
                    static_cast<std::size_t>(surface->pitch) / sizeof(std::uint32_t));
    } else {
      convert_into(surface, pixels, frame, shown);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (send(whole, shown) != 0) return false;
    bars_stale_ = false;
    last_surface_ = surface;
    last_output_ = output;
    return true;
  }

  void take_event(const SDL_WindowEvent& event) override {
    switch (event.event) {
      case SDL_WINDOWEVENT_EXPOSED:
      case SDL_WINDOWEVENT_SIZE_CHANGED:
      case SDL_WINDOWEVENT_RESIZED:
      case SDL_WINDOWEVENT_SHOWN:
      case SDL_WINDOWEVENT_RESTORED:
        bars_stale_ = true;
        break;
      default: break;
    }
  }

 private:
  // Pixels of whole bytes in 32 bits are written by the scaler itself; any other format (16-bit
  // displays) is scaled into a row buffer in 0xAARRGGBB and converted.
  void choose_layout(const SDL_PixelFormat* format) {
    direct_ = format->BytesPerPixel == 4 && whole_bytes(format->Rshift) && whole_bytes(format->Gshift) &&
              whole_bytes(format->Bshift) && format->Rloss == 0 && format->Gloss == 0 && format->Bloss == 0;
    layout_ = direct_ ? PixelLayout{format->Rshift, format->Gshift, format->Bshift, format->Amask} : argb_layout;
  }

  void convert_into(SDL_Surface* surface, std::uint8_t* rows, const IndexedFrame& frame, const Rect& shown) {
    converted_.resize(static_cast<std::size_t>(shown.width) * static_cast<std::size_t>(shown.height));
    scaler_.scale(frame.indices, frame.pitch, *frame.colours, converted_.data(), static_cast<std::size_t>(shown.width));
    SDL_ConvertPixels(shown.width, shown.height, SDL_PIXELFORMAT_ARGB8888, converted_.data(),
                      shown.width * static_cast<int>(sizeof(std::uint32_t)), surface->format->format,
                      rows + static_cast<std::size_t>(shown.x) * surface->format->BytesPerPixel, surface->pitch);
  }

  // The whole window after the bars were drawn; else what the scaler wrote (all of the picture
  // when it was converted), nothing at all when nothing changed.
  int send(bool whole, const Rect& shown) {
    if (whole) return SDL_UpdateWindowSurface(window_);
    sent_.clear();
    if (direct_) {
      for (const Rect& r : scaler_.written()) sent_.push_back({shown.x + r.x, shown.y + r.y, r.width, r.height});
    } else {
      sent_.push_back({shown.x, shown.y, shown.width, shown.height});
    }
    return sent_.empty() ? 0 : SDL_UpdateWindowSurfaceRects(window_, sent_.data(), static_cast<int>(sent_.size()));
  }

  // Black around the shown rectangle: two bars at most.
  static void fill_bars(SDL_Surface* surface, const Rect& shown) {
    const int width = surface->w, height = surface->h;
    const SDL_Rect bars[] = {
        {0, 0, shown.x, height},                                                // left
        {shown.x + shown.width, 0, width - shown.x - shown.width, height},      // right
        {0, 0, width, shown.y},                                                 // top
        {0, shown.y + shown.height, width, height - shown.y - shown.height},    // bottom
    };
    const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
    for (const SDL_Rect& bar : bars) {
      if (bar.w > 0 && bar.h > 0) SDL_FillRect(surface, &bar, black);
    }
  }

  SDL_Window* window_;
  PixelLayout layout_ = argb_layout;
  bool direct_ = true;
  SharpScaler scaler_;
  std::vector<std::uint32_t> converted_;
  std::vector<SDL_Rect> sent_;
  bool bars_stale_ = true;
  const SDL_Surface* last_surface_ = nullptr;
  Size last_output_{};
};

}  // namespace

std::unique_ptr<WindowScreen> open_software_screen(SDL_Window* window) {
  return std::make_unique<SoftwareScreen>(window);
}

}  // namespace wj
