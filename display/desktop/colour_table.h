#pragma once
// The 256 palette entries as 32-bit pixels, in the byte order of whatever they are written into.
//
// Each component is widened from 6 to 8 bits as on every device (display/widen.h) and placed by
// the layout's shifts, whole bytes apart; the alpha byte, if any, is full. Built once per palette
// change, it turns a palette index into a pixel with one load.
#include <array>
#include <cstddef>
#include <cstdint>

#include "display/display.h"

namespace wj {

// Where each 8-bit component sits in a 32-bit pixel; each shift is 0, 8, 16 or 24.
struct PixelLayout {
  int red_shift, green_shift, blue_shift;
  std::uint32_t alpha_mask;  // 0 when the pixels have no alpha
  friend bool operator==(const PixelLayout&, const PixelLayout&) = default;
};

inline constexpr PixelLayout argb_layout{16, 8, 0, 0xFF000000};  // 0xAARRGGBB

using ColourTable = std::array<std::uint32_t, 256>;

ColourTable build_colour_table(const Palette& palette, PixelLayout layout = argb_layout);

// The text screen's two colours: entry 0 black, entry 1 the PC's light grey; the rest black.
ColourTable build_text_colour_table(PixelLayout layout = argb_layout);

// Indices (size.height rows of index_pitch bytes) through the table into pixels (rows of out_pitch).
void look_up_colours(const std::uint8_t* indices, std::size_t index_pitch, int width, int height,
                     const ColourTable& colours, std::uint32_t* out, std::size_t out_pitch);

}  // namespace wj
