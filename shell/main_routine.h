#pragma once
// The main routine: help text, start key, set-up, the frame loop with its key poll, shutdown.
//
// It drives the display only through the seven operations, so whichever device is attached sees
// the run. SPACE steps the screen (7 wraps to 0), lowercase p loads a random palette, any other
// byte ends the loop after the pass in which it was read.
//
// run_main_routine runs it in one call. A host that cannot wait inside a call (a browser's event
// loop) takes the same steps one at a time: write_start_text, then read_start_key while keys wait
// until it returns true, set_up_run, run_pass until run_state().quit, shut_down_run.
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

// The steps of run_main_routine, in its order.
void write_start_text();  // a fresh run state; the help text on the text screen
bool read_start_key();    // reads one byte, waiting for it if none waits; true unless it is 0
// Tables, accum buffer, graphics mode, random draw, blobs, palette; false (with a message on the
// text screen) when the accum buffer cannot be had, and nothing else is done.
bool set_up_run(const RunOptions& options);
void run_pass();       // one pass of the frame loop: move, sum, present, key poll; may set quit
void shut_down_run();  // releases the accum buffer, text mode, the title line

}  // namespace wj
