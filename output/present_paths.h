#pragma once
// The presentation's code paths, for the tests that hold each one against the plain form.
//
// present_frame takes the fastest path the processor supports: with the usual saturation table,
// 32 or 16 cells at a time straight into the picture; with any other table, or without vector
// instructions, pixel by pixel through write_pixel. Every path gives exactly the same picture.
#include <cstdint>

#include "output/present.h"

namespace wj {

enum class PresentPath { fastest, sixteen_cells, pixel_by_pixel };

void present_frame_by(PresentPath path, const std::uint16_t* accum, const SaturationTable& saturation);

}  // namespace wj
