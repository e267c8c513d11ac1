/*
 * Runs the animation from the start key to shutdown over one RunState kept here. Set-up fills its
 * tables and accum buffer; a pass then moves the blobs, sums them into that buffer, presents it
 * and lets one waiting key change the state. The steps must follow the order of run_main_routine,
 * because a pass uses the pointer that set-up allocates and shutdown frees.
 */
#include "shell/main_routine.h"

#include "display/display.h"
#include "field/accumulate.h"
#include "field/blobs.h"
#include "field/random.h"
#include "field/sizes.h"
#include "output/palette.h"
#include "shell/clock.h"

namespace wj {
namespace {

RunState state{};

void write_help_text() {
  write_console_text("\n");
  write_console_text(title_line);
  write_console_text("  -use SPACE to change screens (there are eight)\n");
  write_console_text("  -use P to change palettes (there are tons)\n");
  write_console_text("  -use ESC to exit.\n");
  write_console_text("\n");
  write_console_text("Press a key to start...\n");
}

void act_on_key(std::uint8_t byte) {
  switch (byte) {
    case screen_key:
      state.screen = static_cast<std::int16_t>(state.screen + 1 > 7 ? 0 : state.screen + 1);
      // The table is built for one screen number, so it must follow the change at once, or the
      // next pass would pair the new screen with the old table.
      build_falloff_table(state.screen, state.falloff);
      break;
    case palette_key:
      load_random_palette();
      break;
    default:
      state.quit = 1;
  }
}

}  // namespace

const RunState& run_state() { return state; }

int run_main_routine(const RunOptions& options) {
  write_start_text();
  while (!read_start_key()) {
  }
  if (!set_up_run(options)) return 1;
  while (!state.quit) run_pass();
  shut_down_run();
  return 0;
}

void write_start_text() {
  state = RunState{};
  write_help_text();
}

bool read_start_key() { return read_key() != 0; }

bool set_up_run(const RunOptions& options) {
  build_saturation_table(state.saturation);
  state.accum = static_cast<std::uint16_t*>(options.allocate((field_width + field_width) * field_height));
  if (state.accum == nullptr) {
    write_console_text("couldn't allocate accum buffer!\n");
    return false;
  }
  set_graphics_mode();
  // Seeding precedes the blobs and the palette so that random draws they make follow from the
  // seed; a seed of 65537 is cut to 1.
  seed_random(static_cast<std::uint16_t>(options.seed ? *options.seed : calendar_seconds()));
  create_blobs();
  load_initial_palette();
  state.quit = 0;
  state.screen = 0;
  build_falloff_table(state.screen, state.falloff);
  return true;
}

void run_pass() {
  state.frame = static_cast<std::int16_t>(state.frame + 1);
  update_blobs(state.screen);
  accumulate_blobs(state.accum, state.falloff, state.screen, state.frame, state.accumulate_scratch);
  present_frame(state.accum, state.saturation);
  if (is_key_waiting()) act_on_key(read_key());
}

void shut_down_run() {
  std::free(state.accum);
  state.accum = nullptr;
  set_text_mode();
  write_console_text(title_line);
}

}  // namespace wj
