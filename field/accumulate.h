#pragma once
// The field accumulation: clears the accum buffer and sums the drawn blobs into it.
//
// The accum buffer is field_width x field_height unsigned 16-bit cells, cell (x, y) at y * 158 + x.
// Screens with bit 4 draw blobs 1..14 only, the others all 70; bit 1 makes the strengths pulse
// with the frame counter. No cell can exceed 70 * 494 = 34580, so the sums never wrap.
#include <cstdint>

#include "field/falloff.h"

namespace wj {

// Reads the blob table; writes every cell of accum.
void accumulate_blobs(std::uint16_t* accum, const FalloffTable& falloff, int screen, std::int16_t frame);

// The number of blobs drawn on a screen: 70, or 14 on screens 4..7.
int drawn_blob_count(int screen);

}  // namespace wj
