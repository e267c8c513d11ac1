/*
 * Decodes the built-in PNG icons, drops those that fail, and gives the window one of them through
 * SDL and then the whole set through set_window_icons. With none decoded the window's icon is left
 * alone.
 */
#include "display/window/window_icon.h"

#include <spng.h>

#include <memory>

#include "display/desktop/x11_link.h"

namespace wj {
namespace {

// The PNG as 8-bit RGBA, or an image of width 0.
IconImage decode_icon(const IconFile& file) {
  IconImage image;
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> context(spng_ctx_new(0), spng_ctx_free);
  spng_ihdr header{};
  std::size_t bytes = 0;
  if (!context || spng_set_png_buffer(context.get(), file.png, file.size) != 0 ||
      spng_get_ihdr(context.get(), &header) != 0 ||
      spng_decoded_image_size(context.get(), SPNG_FMT_RGBA8, &bytes) != 0) {
    return image;
  }
  image.rgba.resize(bytes);
  // The buffer is already sized here, so a fresh image is returned; width is set only after a full
  // decode and so marks success.
  if (spng_decode_image(context.get(), image.rgba.data(), bytes, SPNG_FMT_RGBA8, 0) != 0) return {};
  image.width = static_cast<int>(header.width);
  image.height = static_cast<int>(header.height);
  return image;
}

}  // namespace

void set_window_icon(SDL_Window* window) {
  std::vector<IconImage> images;
  for (const IconFile& file : icon_files()) {
    IconImage image = decode_icon(file);
    if (image.width > 0) images.push_back(std::move(image));
  }
  if (images.empty()) return;
  // SDL takes one size: the largest up to 64 pixels, what most of its platforms show.
  const IconImage* chosen = &images.front();
  for (const IconImage& image : images) {
    if (image.width <= 64 && image.width > chosen->width) chosen = &image;
  }
  // The surface borrows the pixels, so images must outlive it. Each row is width * 4 bytes, 256
  // for 64 pixels.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<std::uint8_t*>(chosen->rgba.data()), chosen->width, chosen->height, 32, chosen->width * 4,
      SDL_PIXELFORMAT_RGBA32);
  if (surface) {
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
  }
  set_window_icons(window, images);
}

}  // namespace wj
