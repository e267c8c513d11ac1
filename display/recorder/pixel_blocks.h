#pragma once
// The picture at the recorder's scale, for the encoders that take whole frames: each of its 320 x 200
// pixels a scale x scale block (pixel replication, so the pixels stay sharp) of the bytes its palette
// index stands for: the index itself, its RGB, or its colour as a 32-bit word.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "display/display.h"
#include "display/widen.h"

namespace wj::record {

// The N bytes each palette index is written as.
template <std::size_t N>
using PixelBytes = std::array<std::array<std::uint8_t, N>, 256>;

// Each index as itself, for indexed pictures.
inline constexpr PixelBytes<1> index_bytes = [] {
  PixelBytes<1> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = {static_cast<std::uint8_t>(i)};
  return bytes;
}();

// The palette as each index's red, green and blue bytes.
inline PixelBytes<3> rgb_bytes(const Palette& palette) {
  PixelBytes<3> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = {widen_component(palette[i].red), widen_component(palette[i].green), widen_component(palette[i].blue)};
  }
  return bytes;
}

// The palette as opaque 0xAARRGGBB words, in this machine's byte order.
inline PixelBytes<4> argb_words(const Palette& palette) {
  PixelBytes<4> words{};
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::uint32_t word = 0xFF000000u | widen_colour(palette[i]);
    std::memcpy(words[i].data(), &word, sizeof word);
  }
  return words;
}

// The picture's 64000 indices, each as a scale x scale block of its bytes, into rows stride bytes apart.
template <std::size_t N>
void replicate_pixels(const std::uint8_t* picture, int scale, const PixelBytes<N>& bytes, std::uint8_t* out,
                      std::ptrdiff_t stride) {
  const std::size_t row_bytes = static_cast<std::size_t>(picture_width) * static_cast<std::size_t>(scale) * N;
  for (int y = 0; y < picture_height; ++y, out += stride * scale) {
    const std::uint8_t* source = picture + y * picture_width;
    std::uint8_t* at = out;
    for (int x = 0; x < picture_width; ++x) {
      for (int copy = 0; copy < scale; ++copy, at += N) std::memcpy(at, bytes[source[x]].data(), N);
    }
    for (int copy = 1; copy < scale; ++copy) std::memcpy(out + copy * stride, out, row_bytes);
  }
}

}  // namespace wj::record
