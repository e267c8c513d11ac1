#pragma once
// The plain forms of the accumulation and the presentation, kept as the reference that the fast forms
// in field/ and output/ must match byte for byte: one blob, one row, one cell, one pixel at a time,
// exactly in the order the algorithms are written down. The benchmarks time them side by side with
// the fast forms, and the exactness tests compare against them.
#include <cstdint>

#include "field/falloff.h"
#include "output/present.h"

namespace wj::plain {

// Reads the blob table; writes every cell of accum.
void accumulate_blobs_plain(std::uint16_t* accum, const FalloffTable& falloff, int screen, std::int16_t frame);

// Reads cell rows 0..97 of accum; writes pixel columns 0..315 and rows 0..193 through write_pixel.
void present_frame_plain(const std::uint16_t* accum, const SaturationTable& saturation);

}  // namespace wj::plain
