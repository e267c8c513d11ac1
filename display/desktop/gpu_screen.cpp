// The GPU screen: the source goes up once a frame into a streaming texture; the GPU repeats each
// pixel by whole numbers (nearest) into a target texture that covers the shown rectangle, then
// samples that linearly down to the rectangle's exact size, and the frame is presented at vsync.
#include <stdexcept>
#include <string>

#include "display/desktop/window_screen.h"

namespace wj {
namespace {

[[noreturn]] void fail(const char* what) { throw std::runtime_error(std::string(what) + ": " + SDL_GetError()); }

// A texture remade only when its size changes.
struct Texture {
  SDL_Texture* texture = nullptr;
  Size size{};
  ~Texture() { drop(); }
  void drop() {
    if (texture) SDL_DestroyTexture(texture);
    texture = nullptr;
  }
  bool fit(SDL_Renderer* renderer, Size wanted, int access, SDL_ScaleMode scale_mode) {
    if (texture && size == wanted) return true;
    drop();
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, access, wanted.width, wanted.height);
    if (!texture) return false;
    SDL_SetTextureScaleMode(texture, scale_mode);
    size = wanted;
    return true;
  }
};

class GpuScreen final : public WindowScreen {
 public:
  explicit GpuScreen(SDL_Window* window) {
    renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC |
                                                   SDL_RENDERER_TARGETTEXTURE);
    if (!renderer_) fail("cannot draw in the window with the GPU");
  }
  ~GpuScreen() override {
    source_.drop();
    between_.drop();
    SDL_DestroyRenderer(renderer_);
  }
  GpuScreen(const GpuScreen&) = delete;
  GpuScreen& operator=(const GpuScreen&) = delete;

  PixelLayout layout() const override { return argb_layout; }

  bool show(const IndexedFrame& frame) override {
    Size output{};
    if (SDL_GetRendererOutputSize(renderer_, &output.width, &output.height) != 0) return false;
    const Rect shown = fit_four_by_three(output);
    if (shown.width <= 0 || shown.height <= 0) return false;
    if (!upload(frame)) return false;
    const Size between = covering_multiple(frame.size, {shown.width, shown.height});
    if (!between_.fit(renderer_, between, SDL_TEXTUREACCESS_TARGET, SDL_ScaleModeLinear)) return false;
    SDL_SetRenderTarget(renderer_, between_.texture);
    SDL_RenderCopy(renderer_, source_.texture, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const SDL_Rect target{shown.x, shown.y, shown.width, shown.height};
    SDL_RenderCopy(renderer_, between_.texture, nullptr, &target);
    SDL_RenderPresent(renderer_);
    return true;
  }

  // Target textures lose their contents with the device; both are made again at the next show.
  void take_render_reset() override {
    source_.drop();
    between_.drop();
  }

 private:
  bool upload(const IndexedFrame& frame) {
    if (!source_.fit(renderer_, frame.size, SDL_TEXTUREACCESS_STREAMING, SDL_ScaleModeNearest)) return false;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(source_.texture, nullptr, &pixels, &pitch) != 0) return false;
    look_up_colours(frame.indices, frame.pitch, frame.size.width, frame.size.height, *frame.colours,
                    static_cast<std::uint32_t*>(pixels), static_cast<std::size_t>(pitch) / sizeof(std::uint32_t));
    SDL_UnlockTexture(source_.texture);
    return true;
  }

  SDL_Renderer* renderer_ = nullptr;
  Texture source_, between_;
};

}  // namespace

std::unique_ptr<WindowScreen> open_gpu_screen(SDL_Window* window) { return std::make_unique<GpuScreen>(window); }

GpuProbe probe_gpu() {
  GpuProbe probe;
  SDL_Window* window = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_HIDDEN);
  if (!window) return probe;
  if (SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED)) {
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    probe.available = true;
    probe.driver = info.name ? info.name : "";
    probe.software_flag = info.flags & SDL_RENDERER_SOFTWARE;
    // The GL drivers leave their context current on this thread.
    using GetString = const unsigned char* (*)(unsigned);
    constexpr unsigned gl_renderer = 0x1F01;  // GL_RENDERER
    if (probe.driver.rfind("opengl", 0) == 0 && SDL_GL_GetCurrentContext()) {
      const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
      const unsigned char* name = get_string ? get_string(gl_renderer) : nullptr;
      if (name) probe.gl_renderer = reinterpret_cast<const char*>(name);
    }
    SDL_DestroyRenderer(renderer);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, probe.driver.c_str());
  }
  SDL_DestroyWindow(window);
  return probe;
}

}  // namespace wj
