#pragma once
// The main routine: help text, start key, set-up, the frame loop with its key poll, shutdown.
//
// It drives the display only through the seven operations, so whichever device is attached sees
// the run. SPACE steps the screen (7 wraps to 0), lowercase p loads a random palette, any other
// byte ends the loop after the pass in which it was read.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "field/accumulate.h"
#include "field/falloff.h"
#include "output/present.h"

namespace wj {

inline constexpr const char* title_line = "Wobblejar prototype, 5/99\n";

struct RunOptions {
  std::optional<std::uint32_t> seed;  // seeds the random draw (low 16 bits) in place of the clock
  void* (*allocate)(std::size_t) = std::malloc;  // the accum buffer's allocator; std::free releases it
};

// The state of the run; devices and tests may read it while the run goes on.
struct RunState {
  std::int16_t quit;
  std::int16_t screen;  // 0..7
  std::int16_t frame;   // passes so far, wrapping at 16 bits
  FalloffTable falloff;
  SaturationTable saturation;
  std::uint16_t* accum;  // field_width x field_height cells; null outside set-up..shutdown
  AccumulateScratch accumulate_scratch;
};

const RunState& run_state();

// Runs the program once; returns its exit status (0, or 1 when the accum buffer cannot be had).
int run_main_routine(const RunOptions& options = {});

}  // namespace wj
