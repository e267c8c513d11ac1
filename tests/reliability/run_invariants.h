#pragma once
// What must hold at every key poll of a run, whatever was typed and however long it has run:
// the screen number is 0..7, palette entry 0 is black, the unpresented margin of the picture
// (columns 316..319, rows 194..199) still holds 0, and no accum cell is above 70 blobs x 494.
//
// find_broken_invariant allocates nothing, so a soak can call it on every pass while it watches
// the heap; it names the first rule that does not hold, or returns nullptr.
#include <cstdint>

#include "display/display.h"
#include "field/sizes.h"
#include "shell/main_routine.h"

namespace wj::test {

inline constexpr int presented_width = 316;
inline constexpr int presented_height = 194;
inline constexpr std::uint16_t cell_limit = 34580;

inline const char* find_broken_invariant() {
  const RunState& state = run_state();
  if (state.screen < 0 || state.screen > 7) return "screen number outside 0..7";
  if (the_display.palette[0] != Colour{0, 0, 0}) return "palette entry 0 is not black";
  const std::uint8_t* pixels = picture();
  for (int y = 0; y < picture_height; ++y) {
    const int first = y < presented_height ? presented_width : 0;
    for (int x = first; x < picture_width; ++x) {
      if (pixels[y * picture_width + x] != 0) return "a pixel outside the presented area is not 0";
    }
  }
  if (state.accum == nullptr) return "no accum buffer during the frame loop";
  for (int i = 0; i < accum_cells; ++i) {
    if (state.accum[i] > cell_limit) return "an accum cell is above 34,580";
  }
  return nullptr;
}

}  // namespace wj::test
