/*
 * Turns the picture into an indexed PNG through libspng, then into base64, then into escape
 * sequences of bounded length. append_kitty_frame runs that whole path and ends with a deletion,
 * so its caller has to raise the frame number by one each time: its parity decides which image is
 * drawn and which is removed. The PNG and base64 steps keep no state between calls.
 */
#include "display/terminal/kitty_image.h"

#include <spng.h>

#include <memory>

#include "display/terminal/colour.h"
#include "display/widen.h"

namespace wj {
namespace {

struct SpngContextFree {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

constexpr char base64_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Frames 0, 1, 2 give 1, 2, 1. The next frame gives the other number, also where the unsigned
// counter wraps to 0.
unsigned image_number(unsigned frame) { return frame % 2 + 1; }

void append_delete(unsigned number, std::string& out) {
  out += "\x1B_Ga=d,d=I,q=2,i=";
  append_number(number, out);
  out += "\x1B\\";
}

}  // namespace

void append_base64(const std::uint8_t* bytes, std::size_t size, std::string& out) {
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    // Three bytes make 24 bits, cut into four groups of six: 4D 61 6E gives 19, 22, 5, 46, written
    // TWFu. The top group needs no mask, as nothing lies above it.
    const unsigned v = static_cast<unsigned>(bytes[i]) << 16 | static_cast<unsigned>(bytes[i + 1]) << 8 | bytes[i + 2];
    out += base64_alphabet[v >> 18];
    out += base64_alphabet[v >> 12 & 63];
    out += base64_alphabet[v >> 6 & 63];
    out += base64_alphabet[v & 63];
  }
  if (size - i == 1) {
    // One byte left fills two characters, the second padded with zero bits: 4D alone gives TQ==.
    const unsigned v = static_cast<unsigned>(bytes[i]) << 16;
    out += base64_alphabet[v >> 18];
    out += base64_alphabet[v >> 12 & 63];
    out += "==";
  } else if (size - i == 2) {
    const unsigned v = static_cast<unsigned>(bytes[i]) << 16 | static_cast<unsigned>(bytes[i + 1]) << 8;
    out += base64_alphabet[v >> 18];
    out += base64_alphabet[v >> 12 & 63];
    out += base64_alphabet[v >> 6 & 63];
    out += '=';
  }
}

std::string encode_indexed_png(const std::uint8_t* picture, const Palette& palette) {
  std::unique_ptr<spng_ctx, SpngContextFree> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) return {};
  spng_ihdr ihdr{};
  ihdr.width = picture_width;
  ihdr.height = picture_height;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_INDEXED;
  spng_plte plte{};
  plte.n_entries = 256;
  for (int i = 0; i < 256; ++i) {
    plte.entries[i].red = widen_component(palette[static_cast<std::size_t>(i)].red);
    plte.entries[i].green = widen_component(palette[static_cast<std::size_t>(i)].green);
    plte.entries[i].blue = widen_component(palette[static_cast<std::size_t>(i)].blue);
  }
  // Each step runs only while error is 0, so the first failure skips the rest and yields an empty
  // string.
  int error = spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  // Fast compression: the frame must be ready in a millisecond or two; the picture is smooth enough
  // that the stronger levels save little.
  if (!error) error = spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 6);
  // Palette indices are no samples to predict: unfiltered rows compress best.
  if (!error) error = spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING);
  if (!error) error = spng_set_ihdr(ctx.get(), &ihdr);
  if (!error) error = spng_set_plte(ctx.get(), &plte);
  if (!error) error = spng_encode_image(ctx.get(), picture, picture_size, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  if (error) return {};
  std::size_t size = 0;
  void* buffer = spng_get_png_buffer(ctx.get(), &size, &error);
  if (buffer == nullptr || error) return {};
  // libspng has handed the buffer over, so freeing the context would not free it.
  std::string png(static_cast<const char*>(buffer), size);
  std::free(buffer);
  return png;
}

std::size_t append_kitty_frame(const std::uint8_t* picture, const Palette& palette, const KittyPlacement& placement,
                               unsigned frame, std::string& out) {
  const std::string png = encode_indexed_png(picture, palette);
  if (png.empty()) return 0;
  std::string data;
  append_base64(reinterpret_cast<const std::uint8_t*>(png.data()), png.size(), data);
  // a=T: send and place; f=100: PNG; C=1: the cursor stays; q=2: no answers.
  std::string keys = "a=T,f=100,q=2,C=1,i=";
  append_number(image_number(frame), keys);
  keys += ",p=1,c=";
  append_number(static_cast<unsigned>(placement.columns), keys);
  keys += ",r=";
  append_number(static_cast<unsigned>(placement.rows), keys);
  for (std::size_t at = 0; at < data.size() || at == 0; at += kitty_chunk_size) {
    // 10000 base64 bytes go out as 4096, 4096 and 1808, marked m=1, m=1, m=0. The chunk size is a
    // multiple of four, so no base64 group is split.
    const bool last = at + kitty_chunk_size >= data.size();
    out += "\x1B_G";
    if (at == 0) {
      out += keys;
      out += ',';
    } else {
      out += "q=2,";
    }
    out += last ? "m=0;" : "m=1;";
    out.append(data, at, kitty_chunk_size);
    out += "\x1B\\";
  }
  append_delete(image_number(frame + 1), out);
  return png.size();
}

void append_kitty_clear(std::string& out) {
  // Both numbers go, so the caller need not say which frame came last.
  append_delete(1, out);
  append_delete(2, out);
}

}  // namespace wj
