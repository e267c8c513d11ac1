// Timings of one pass (update, accumulation, presentation into the emulated picture) and of each
// stage alone, for the fast forms and for the plain reference forms on the same blob states.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench_states.h"
#include "display/display.h"
#include "field/accumulate.h"
#include "field/blobs.h"
#include "field/falloff.h"
#include "output/present.h"
#include "plain/plain.h"

namespace wj::bench {
namespace {

// Both forms take the scratch that the fast form works in; the plain form leaves it alone.
struct FastForms {
  static void accumulate(std::uint16_t* accum, const FalloffTable& f, int screen, std::int16_t frame,
                         AccumulateScratch& scratch) {
    accumulate_blobs(accum, f, screen, frame, scratch);
  }
  static void present(const std::uint16_t* accum, const SaturationTable& s) { present_frame(accum, s); }
};

struct PlainForms {
  static void accumulate(std::uint16_t* accum, const FalloffTable& f, int screen, std::int16_t frame,
                         AccumulateScratch&) {
    plain::accumulate_blobs_plain(accum, f, screen, frame);
  }
  static void present(const std::uint16_t* accum, const SaturationTable& s) { plain::present_frame_plain(accum, s); }
};

void count_passes(benchmark::State& state) {
  state.counters["passes"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// A run as the main routine makes it: 70 blobs from the seed, moving from pass to pass. Every
// run_length passes the run starts again from the seed, so both forms see the same blob states.
template <typename Forms>
void BM_FullPass(benchmark::State& state) {
  const int screen = static_cast<int>(state.range(0));
  FalloffTable falloff;
  build_falloff_table(screen, falloff);
  SaturationTable saturation;
  build_saturation_table(saturation);
  AccumBuffer accum{};
  const auto scratch = std::make_unique<AccumulateScratch>();
  set_graphics_mode();
  std::int16_t frame = 0;
  int pass = 0;
  for (auto _ : state) {
    if (pass++ % run_length == 0) start_run();
    frame = static_cast<std::int16_t>(frame + 1);
    update_blobs(screen);
    Forms::accumulate(accum.data(), falloff, screen, frame, *scratch);
    Forms::present(accum.data(), saturation);
    benchmark::DoNotOptimize(the_display.memory.data());
    benchmark::ClobberMemory();
  }
  count_passes(state);
}

template <typename Forms>
void BM_AccumulateBlobs(benchmark::State& state) {
  const int screen = static_cast<int>(state.range(0));
  FalloffTable falloff;
  build_falloff_table(screen, falloff);
  const auto states = record_blob_states(screen, run_length);
  AccumBuffer accum{};
  const auto scratch = std::make_unique<AccumulateScratch>();
  std::size_t pass = 0;
  for (auto _ : state) {
    restore_blob_state(states[pass % states.size()]);
    Forms::accumulate(accum.data(), falloff, screen, static_cast<std::int16_t>(pass + 1), *scratch);
    benchmark::DoNotOptimize(accum.data());
    benchmark::ClobberMemory();
    ++pass;
  }
  count_passes(state);
}

template <typename Forms>
void BM_PresentFrame(benchmark::State& state) {
  SaturationTable saturation;
  build_saturation_table(saturation);
  // A few buffers from late in a run, where blobs fill the whole field.
  const auto all = record_accum_buffers(0, 200);
  const std::vector<AccumBuffer> buffers(all.end() - 8, all.end());
  set_graphics_mode();
  std::size_t pass = 0;
  for (auto _ : state) {
    Forms::present(buffers[pass++ % buffers.size()].data(), saturation);
    benchmark::DoNotOptimize(the_display.memory.data());
    benchmark::ClobberMemory();
  }
  count_passes(state);
}

void BM_UpdateBlobs(benchmark::State& state) {
  const int screen = static_cast<int>(state.range(0));
  int pass = 0;
  for (auto _ : state) {
    if (pass++ % run_length == 0) start_run();
    update_blobs(screen);
    benchmark::DoNotOptimize(blobs.y.data());
    benchmark::ClobberMemory();
  }
  count_passes(state);
}

void BM_BuildFalloffTable(benchmark::State& state) {
  const int screen = static_cast<int>(state.range(0));
  FalloffTable falloff;
  for (auto _ : state) {
    build_falloff_table(screen, falloff);
    benchmark::DoNotOptimize(falloff.data());
    benchmark::ClobberMemory();
  }
}

void screen_families(benchmark::internal::Benchmark* b) {
  b->ArgName("screen");
  for (int screen : {0, 1, 2, 4, 6}) b->Arg(screen);
}

void all_screens(benchmark::internal::Benchmark* b) {
  b->ArgName("screen");
  for (int screen = 0; screen < 8; ++screen) b->Arg(screen);
}

BENCHMARK(BM_FullPass<FastForms>)->Name("BM_FullPass")->Apply(screen_families);
BENCHMARK(BM_FullPass<PlainForms>)->Name("BM_FullPass_plain")->Apply(screen_families);
BENCHMARK(BM_UpdateBlobs)->Name("BM_UpdateBlobs")->Arg(0)->Arg(4)->ArgName("screen");
BENCHMARK(BM_AccumulateBlobs<FastForms>)->Name("BM_AccumulateBlobs")->Apply(screen_families);
BENCHMARK(BM_AccumulateBlobs<PlainForms>)->Name("BM_AccumulateBlobs_plain")->Apply(screen_families);
BENCHMARK(BM_PresentFrame<FastForms>)->Name("BM_PresentFrame");
BENCHMARK(BM_PresentFrame<PlainForms>)->Name("BM_PresentFrame_plain");
BENCHMARK(BM_BuildFalloffTable)->Name("BM_BuildFalloffTable")->Apply(all_screens);

}  // namespace
}  // namespace wj::bench
