// What the window and the terminal spend per frame shown, from a picture of a run: the window builds
// its colour table and scales the picture's indices through it to its size; the terminal turns it
// into half-block cells. Neither needs a real window or terminal for this.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_states.h"
#include "display/desktop/colour_table.h"
#include "display/desktop/sharp_scale.h"
#include "display/display.h"
#include "display/terminal/cells.h"

namespace wj::bench {
namespace {

void BM_WindowFrame(benchmark::State& state) {
  show_a_run_picture();
  const Size shown{static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
  std::vector<std::uint32_t> window(static_cast<std::size_t>(shown.width * shown.height));
  SharpScaler scaler;
  scaler.configure({picture_width, picture_height}, shown);
  for (auto _ : state) {
    const ColourTable colours = build_colour_table(the_display.palette);
    scaler.scale(picture(), picture_width, colours, window.data(), static_cast<std::size_t>(shown.width));
    benchmark::DoNotOptimize(window.data());
    benchmark::ClobberMemory();
  }
}

void BM_TerminalFrame(benchmark::State& state) {
  show_a_run_picture();
  const Layout layout = fit_picture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  CellGrid grid;
  for (auto _ : state) {
    render_cells(picture(), the_display.palette, layout, ColourDepth::direct, grid);
    benchmark::DoNotOptimize(grid.cells.data());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_WindowFrame)->Args({640, 480})->Args({1280, 960})->ArgNames({"width", "height"});
BENCHMARK(BM_TerminalFrame)->Args({80, 24})->Args({200, 60})->ArgNames({"columns", "rows"});

}  // namespace
}  // namespace wj::bench
