// The window's software scaler alone, per frame, at the window sizes that matter, beside a plain
// memcpy of the bytes it writes: the floor no way of filling those pixels can go below. Each size
// is the window's; the scaler fills the 4:3 rectangle laid out in it (the bars are drawn only when
// the size changes), and the memcpy copies the same number of bytes from a buffer of its own.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench_states.h"
#include "display/desktop/colour_table.h"
#include "display/desktop/layout.h"
#include "display/desktop/sharp_scale.h"
#include "display/display.h"

namespace wj::bench {
namespace {

Size shown_in(const benchmark::State& state) {
  const Rect shown = fit_four_by_three({static_cast<int>(state.range(0)), static_cast<int>(state.range(1))});
  return {shown.width, shown.height};
}

void set_bytes(benchmark::State& state, Size shown) {
  const auto bytes = static_cast<std::int64_t>(shown.width) * shown.height * 4;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
  state.counters["shown_width"] = shown.width;
  state.counters["shown_height"] = shown.height;
}

void BM_SharpScaler(benchmark::State& state) {
  show_a_run_picture();
  const Size shown = shown_in(state);
  const ColourTable colours = build_colour_table(the_display.palette);
  std::vector<std::uint32_t> window(static_cast<std::size_t>(shown.width) * static_cast<std::size_t>(shown.height));
  SharpScaler scaler;
  scaler.configure({picture_width, picture_height}, shown);
  for (auto _ : state) {
    scaler.scale(picture(), picture_width, colours, window.data(), static_cast<std::size_t>(shown.width));
    benchmark::DoNotOptimize(window.data());
    benchmark::ClobberMemory();
  }
  set_bytes(state, shown);
}

// Frame after frame of a run into the same pixels, each writing only what changed since the last.
void BM_SharpScalerChanges(benchmark::State& state) {
  static const std::vector<Picture> pictures = record_run_pictures(120);
  const Size shown = shown_in(state);
  const ColourTable colours = build_colour_table(the_display.palette);
  std::vector<std::uint32_t> window(static_cast<std::size_t>(shown.width) * static_cast<std::size_t>(shown.height));
  SharpScaler scaler;
  scaler.configure({picture_width, picture_height}, shown);
  std::size_t next = 0;
  for (auto _ : state) {
    scaler.scale_changes(pictures[next].data(), picture_width, colours, window.data(),
                         static_cast<std::size_t>(shown.width));
    next = (next + 1) % pictures.size();
    benchmark::DoNotOptimize(window.data());
    benchmark::ClobberMemory();
  }
  set_bytes(state, shown);
}

void BM_SharpScaler_memcpy(benchmark::State& state) {
  const Size shown = shown_in(state);
  const std::size_t pixels = static_cast<std::size_t>(shown.width) * static_cast<std::size_t>(shown.height);
  std::vector<std::uint32_t> from(pixels, 0xFF336699), window(pixels);
  for (auto _ : state) {
    std::memcpy(window.data(), from.data(), pixels * sizeof(std::uint32_t));
    benchmark::DoNotOptimize(window.data());
    benchmark::ClobberMemory();
  }
  set_bytes(state, shown);
}

#define WJ_WINDOW_SIZES ->Args({960, 720})->Args({1920, 1080})->Args({3840, 2160})->ArgNames({"width", "height"})
BENCHMARK(BM_SharpScaler) WJ_WINDOW_SIZES;
BENCHMARK(BM_SharpScalerChanges) WJ_WINDOW_SIZES;
BENCHMARK(BM_SharpScaler_memcpy) WJ_WINDOW_SIZES;
#undef WJ_WINDOW_SIZES

}  // namespace
}  // namespace wj::bench
