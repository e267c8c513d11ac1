// What a terminal frame costs in each of the terminal's modes: the bytes written and the time to
// encode them, over consecutive passes of a run from the fixed seed, at 160 x 50 and 300 x 90
// cells. Half-block frames are diffs against the frame before (as a terminal that keeps up sees
// them); kitty frames are the whole picture as a PNG; sixel frames are the whole picture scaled
// to the cell area, with cells of 8 x 16 pixels. For half blocks the bytes a frame and the colour
// error are those of the whole run, encoded once before the timing: the error is how far what each
// half cell shows is from the average of the picture's pixels it covers, over every half of every
// frame, in RGB (of 255) and as Oklab ΔE.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bench_states.h"
#include "display/display.h"
#include "display/terminal/cell_diff.h"
#include "display/terminal/cells.h"
#include "display/terminal/kitty_image.h"
#include "display/terminal/sixel_image.h"
#include "display/terminal/terminal_geometry.h"
#include "output/palette.h"
#include "output/present.h"

namespace wj::bench {
namespace {

constexpr int run_passes = 120;
constexpr int cell_width = 8, cell_height = 16;  // pixels, for sixel

// The pictures of the first passes of a run on screen 0, the one a run starts with.
const std::vector<Picture>& run_pictures() {
  static const std::vector<Picture> pictures = record_run_pictures(run_passes);
  return pictures;
}

void report(benchmark::State& state, double bytes, double frames) {
  state.counters["bytes_per_frame"] = benchmark::Counter(bytes / frames);
  state.counters["frames_per_s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}

ColourDepth depth_of(std::int64_t colours) {
  return colours == 24 ? ColourDepth::direct : colours == 256 ? ColourDepth::indexed256 : ColourDepth::ansi16;
}

// The run's frames encoded one after another, the bytes and the error of what the terminal shows.
void report_run_fidelity(benchmark::State& state, const Layout& layout, ColourDepth depth) {
  const auto& pictures = run_pictures();
  CellGrid wanted, shown;
  TerminalPen pen;
  std::string out;
  double bytes = 0, error = 0, difference = 0, largest = 0, halves = 0;
  for (std::size_t next = 0; next < pictures.size(); ++next) {
    out.clear();
    render_cells(pictures[next].data(), the_display.palette, layout, depth, wanted);
    if (next == 0) append_clear_screen(wanted, shown, pen, out);
    append_frame(wanted, shown, pen, depth, out);
    if (next == 0) continue;
    bytes += static_cast<double>(out.size());
    for (std::size_t i = 0; i < wanted.cells.size(); ++i) {
      for (const auto& [mean, seen] : {std::pair{wanted.cells[i].upper_mean, shown.cells[i].upper},
                                       std::pair{wanted.cells[i].lower_mean, shown.cells[i].lower}}) {
        const double e = std::sqrt(colour_distance(mean, colour_value(seen, depth)));
        error += e;
        largest = std::max(largest, e);
        difference += oklab_difference(mean, colour_value(seen, depth));
        ++halves;
      }
    }
  }
  state.counters["bytes_per_frame"] = bytes / static_cast<double>(pictures.size() - 1);
  state.counters["mean_error"] = error / halves;
  state.counters["mean_dE"] = difference / halves;
  state.counters["largest_error"] = largest;
}

void BM_TerminalCellsFrame(benchmark::State& state) {
  const auto& pictures = run_pictures();
  const Layout layout = fit_picture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const ColourDepth depth = depth_of(state.range(2));
  CellGrid wanted, shown;
  TerminalPen pen;
  std::string out;
  render_cells(pictures[0].data(), the_display.palette, layout, depth, wanted);
  append_clear_screen(wanted, shown, pen, out);
  append_frame(wanted, shown, pen, depth, out);
  std::size_t next = 1;
  double frames = 0;
  for (auto _ : state) {
    out.clear();
    render_cells(pictures[next].data(), the_display.palette, layout, depth, wanted);
    append_frame(wanted, shown, pen, depth, out);
    ++frames;
    next = next + 1 < pictures.size() ? next + 1 : 1;
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["frames_per_s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
  report_run_fidelity(state, layout, depth);
}

void BM_TerminalKittyFrame(benchmark::State& state) {
  const auto& pictures = run_pictures();
  const Layout layout = fit_picture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::string out;
  std::size_t next = 0;
  unsigned frame = 0;
  double bytes = 0, frames = 0;
  for (auto _ : state) {
    out.clear();
    append_kitty_frame(pictures[next].data(), the_display.palette, {layout.picture_columns, layout.picture_rows},
                       frame++, out);
    bytes += static_cast<double>(out.size());
    ++frames;
    next = (next + 1) % pictures.size();
    benchmark::DoNotOptimize(out.data());
  }
  report(state, bytes, frames);
}

void BM_TerminalSixelFrame(benchmark::State& state) {
  const auto& pictures = run_pictures();
  const int columns = static_cast<int>(state.range(0)), rows = static_cast<int>(state.range(1));
  const SixelArea area = fit_sixel_area(columns, rows, CellShape{cell_width, cell_height});
  std::string out;
  std::size_t next = 0;
  double bytes = 0, frames = 0;
  for (auto _ : state) {
    out.clear();
    append_sixel_image(pictures[next].data(), the_display.palette, area.width, area.height, out);
    bytes += static_cast<double>(out.size());
    ++frames;
    next = (next + 1) % pictures.size();
    benchmark::DoNotOptimize(out.data());
  }
  report(state, bytes, frames);
}

BENCHMARK(BM_TerminalCellsFrame)
    ->Args({160, 50, 24})
    ->Args({160, 50, 256})
    ->Args({300, 90, 24})
    ->Args({300, 90, 256})
    ->Args({160, 50, 16})
    ->ArgNames({"columns", "rows", "colours"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TerminalKittyFrame)->Args({160, 50})->Args({300, 90})->ArgNames({"columns", "rows"})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TerminalSixelFrame)->Args({160, 50})->Args({300, 90})->ArgNames({"columns", "rows"})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace wj::bench
