#pragma once
// The frame presentation: each accum cell becomes a 2 x 2 block of pixels holding the cell and its
// averages with the cells to its left and below, clipped to 255 by the saturation table.
// It writes the top-left 316 x 194 pixels of the picture and nothing else.
#include <array>
#include <cstdint>

namespace wj {

using SaturationTable = std::array<std::uint8_t, 256>;  // entry 0 is 0, entries 1..255 are 255

void build_saturation_table(SaturationTable& table);

// Reads cell rows 0..97 of accum; writes pixel columns 0..315 and rows 0..193 with write_pixel.
void present_frame(const std::uint16_t* accum, const SaturationTable& saturation);

}  // namespace wj
