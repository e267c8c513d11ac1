/*
 * Packs colours into tables of 256 pixels and turns rows of indices into pixels through them. The
 * palette and the text screen's grey go through the same pack, so both follow one widening and one
 * layout.
 */
#include "display/desktop/colour_table.h"

#include "display/widen.h"

namespace wj {
namespace {

constexpr Colour text_grey{42, 42, 42};  // widens to 0xAA, the PC's light grey

std::uint32_t pack(const Colour& colour, PixelLayout layout) {
  // Each component becomes 32 bits wide before its shift, so a shift of 24 cannot run into the
  // sign bit of an int.
  return layout.alpha_mask | std::uint32_t{widen_component(colour.red)} << layout.red_shift |
         std::uint32_t{widen_component(colour.green)} << layout.green_shift |
         std::uint32_t{widen_component(colour.blue)} << layout.blue_shift;
}

}  // namespace

ColourTable build_colour_table(const Palette& palette, PixelLayout layout) {
  ColourTable table;
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = pack(palette[i], layout);
  return table;
}

ColourTable build_text_colour_table(PixelLayout layout) {
  ColourTable table;
  // The array starts uninitialised, so the fill also gives the entries past 1 a defined colour.
  table.fill(pack({0, 0, 0}, layout));
  table[1] = pack(text_grey, layout);
  return table;
}

void look_up_colours(const std::uint8_t* indices, std::size_t index_pitch, int width, int height,
                     const ColourTable& colours, std::uint32_t* out, std::size_t out_pitch) {
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = indices + static_cast<std::size_t>(y) * index_pitch;
    // out_pitch counts pixels while index_pitch counts bytes: an out_pitch of 320 moves 1280
    // bytes.
    std::uint32_t* row = out + static_cast<std::size_t>(y) * out_pitch;
    for (int x = 0; x < width; ++x) row[x] = colours[in[x]];
  }
}

}  // namespace wj
