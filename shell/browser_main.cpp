// The page's entry points: the main routine in steps, driven once per animation frame.
//
// The page loads the WebAssembly module, calls _initialize, then wj_start with the run's settings,
// wj_script_key for each scripted key, and on every animation frame wj_animation_frame with the
// time, then wj_draw to bring the canvas up to date. Key presses are turned into bytes by
// wj_translate_key (by their KeyboardEvent.key name, written to wj_key_name_buffer), which needs no
// run, and typed with wj_type_key.
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "display/browser/browser_device.h"
#include "display/browser/key_translate.h"
#include "display/display.h"
#include "display/pass_schedule.h"
#include "shell/clock.h"
#include "shell/main_routine.h"

#define WJ_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace wj {
namespace {

// Where a run stands, as wj_animation_frame reports it.
enum class Phase : int { waiting_for_start = 0, running = 1, halted = 2, ended = 3, failed = 4 };

// Unpaced, each animation frame runs passes for this long, so the page still draws and reads keys.
constexpr auto unpaced_frame_budget = std::chrono::milliseconds(12);
constexpr std::size_t key_name_size = 64;
constexpr std::size_t text_size = 128;
// Under the title line when a run has ended: the page starts another one on a key or a tap.
constexpr const char* run_again_line = "Press a key or tap to run again\n";

struct Run {
  RunOptions options;
  int rate = nominal_pass_rate;
  std::unique_ptr<BrowserDevice> device;
  std::optional<PassSchedule> schedule;
  Phase phase = Phase::waiting_for_start;
};

Run run;
char key_name_buffer[key_name_size];
std::array<std::uint8_t, 2> key_bytes;
char text_buffer[text_size + 1];

void take_start_key() {
  run.device->feed_keys();
  while (keys_waiting()) {
    if (!read_start_key()) continue;
    if (!set_up_run(run.options)) {
      run.phase = Phase::failed;
      return;
    }
    run.phase = Phase::running;
    return;
  }
}

void run_passes_until(int due, std::chrono::steady_clock::time_point budget_end, bool unpaced) {
  for (int n = 0; unpaced || n < due; ++n) {
    run_pass();
    if (run_state().quit) {
      shut_down_run();
      write_console_text(run_again_line);
      run.phase = Phase::ended;
      return;
    }
    if (run.device->halted()) {
      run.phase = Phase::halted;
      return;
    }
    if (unpaced && std::chrono::steady_clock::now() >= budget_end) return;
  }
}

}  // namespace
}  // namespace wj

using namespace wj;

// A fresh run. seed is used when has_seed, else the calendar clock's, read now; rate 0 runs
// unpaced; halt_pass 0 never halts.
WJ_EXPORT(wj_start) void wj_start(std::uint32_t seed, int has_seed, int rate, std::int32_t halt_pass) {
  if (run.phase == Phase::running || run.phase == Phase::halted) shut_down_run();
  reset_display();
  run.options = {};
  run.options.seed = has_seed ? seed : calendar_seconds();
  run.rate = rate;
  run.device = std::make_unique<BrowserDevice>(BrowserConfig{.halt_pass = halt_pass});
  if (rate > 0) run.schedule.emplace(rate); else run.schedule.reset();
  run.phase = Phase::waiting_for_start;
  attach_device(run.device.get());
  write_start_text();
}

// Typed just before the key poll of that pass (passes never decrease).
WJ_EXPORT(wj_script_key) void wj_script_key(std::int32_t pass, int byte) {
  run.device->script_key(pass, static_cast<std::uint8_t>(byte));
}

WJ_EXPORT(wj_type_key) void wj_type_key(int byte) { run.device->type_key(static_cast<std::uint8_t>(byte)); }

WJ_EXPORT(wj_key_name_buffer) char* wj_key_name_buffer() { return key_name_buffer; }

// The key named in the buffer (length bytes of UTF-8) pressed with the modifiers (bit 0 Ctrl,
// bit 1 Alt, bit 2 Meta), as bytes in wj_key_bytes. Returns their count (0..2) in bits 0-1, and
// bit 2 when the key toggles fullscreen. Needs no run: the page asks before it decides whether the
// browser keeps the key.
WJ_EXPORT(wj_translate_key) int wj_translate_key(int length, int modifiers) {
  if (length < 0 || static_cast<std::size_t>(length) > key_name_size) return 0;
  const TypedBytes typed = translate_web_key(std::string_view(key_name_buffer, static_cast<std::size_t>(length)),
                                             {.ctrl = (modifiers & 1) != 0, .alt = (modifiers & 2) != 0,
                                              .meta = (modifiers & 4) != 0});
  key_bytes = typed.bytes;
  return typed.count | (typed.toggle_fullscreen ? 4 : 0);
}
WJ_EXPORT(wj_key_bytes) const std::uint8_t* wj_key_bytes() { return key_bytes.data(); }

// The run's seed: the one given, or the clock's.
WJ_EXPORT(wj_seed) std::uint32_t wj_seed() { return run.options.seed.value_or(0); }

// Writes the text in the buffer (length bytes, a line feed at the end of each line) on the text
// screen, as the program's own texts are written: the page's notes beside the help text.
WJ_EXPORT(wj_text_buffer) char* wj_text_buffer() { return text_buffer; }
WJ_EXPORT(wj_write_text) void wj_write_text(int length) {
  if (length < 0 || static_cast<std::size_t>(length) > text_size) return;
  text_buffer[length] = '\0';
  write_console_text(text_buffer);
}

// Runs what is due at now_ms (a steady clock in milliseconds); returns the phase.
WJ_EXPORT(wj_animation_frame) int wj_animation_frame(double now_ms) {
  if (run.phase == Phase::waiting_for_start) {
    take_start_key();
    if (run.phase == Phase::running && run.schedule) run.schedule->restart();
  }
  if (run.phase != Phase::running) return static_cast<int>(run.phase);
  const auto budget_end = std::chrono::steady_clock::now() + unpaced_frame_budget;
  const auto now = SteadyClock::time_point(
      std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double, std::milli>(now_ms)));
  const int due = run.schedule ? run.schedule->take_passes_due(now) : 0;
  run_passes_until(due, budget_end, !run.schedule);
  return static_cast<int>(run.phase);
}

// Draws the display into the image if it changed: 0 nothing, 1 the picture, 2 the text screen.
WJ_EXPORT(wj_draw) int wj_draw() { return static_cast<int>(run.device->draw_frame()); }
WJ_EXPORT(wj_image) const std::uint8_t* wj_image() { return run.device->image(); }

// What the run shows, for the page's tests: pass count, picture indices, palette (256 x 3 six-bit
// components), mode (0 text, 1 graphics), text cells (80 x 25), and the bytes that entered the key
// queue with their passes (pairs of 32-bit values).
WJ_EXPORT(wj_passes) std::int32_t wj_passes() { return static_cast<std::int32_t>(run.device->passes()); }
WJ_EXPORT(wj_picture) const std::uint8_t* wj_picture() { return picture(); }
WJ_EXPORT(wj_palette) const Colour* wj_palette() { return the_display.palette.data(); }
WJ_EXPORT(wj_mode) int wj_mode() { return static_cast<int>(the_display.mode); }
WJ_EXPORT(wj_text_cells) const char* wj_text_cells() { return the_display.text.cells.data(); }
WJ_EXPORT(wj_queued_keys) const QueuedKey* wj_queued_keys() { return run.device->queued_keys().data(); }
WJ_EXPORT(wj_queued_key_count) int wj_queued_key_count() {
  return static_cast<int>(run.device->queued_keys().size());
}
