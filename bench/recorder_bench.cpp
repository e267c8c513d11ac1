// What the recorder spends: a frame of each animated kind (GIF, animated PNG, WebP) through its sink as a
// recording uses it, on pictures of a run, in frames per second at scale 1 and 4; and whole runs into a
// single PNG, whose passes a second are to match BM_FullPass's (the picture is taken only at the passes
// that may be the last recorded one).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_states.h"
#include "display/display.h"
#include "display/recorder/frame_sink.h"
#include "display/recorder/recorder.h"
#include "display/stop_signals.h"
#include "shell/main_routine.h"

namespace wj::bench {
namespace {

constexpr int pictures_kept = 32;  // frames of a run, encoded in turn

std::string scratch_name(const char* ending) {
  return (std::filesystem::temp_directory_path() / ("wj-recorder-bench-" + std::to_string(::getpid()) + ending))
      .string();
}

template <record::OutputKind kind>
void BM_AnimationFrame(benchmark::State& state) {
  static const auto pictures = record_run_pictures(pictures_kept);
  record::RecordPlan plan;
  plan.kind = kind;
  plan.scale = static_cast<int>(state.range(0));
  plan.every = 2;
  plan.output = scratch_name(kind == record::OutputKind::gif ? ".gif" : kind == record::OutputKind::apng ? ".apng"
                                                                                                          : ".webp");
  // Never placed: the sink takes its file away when it goes.
  const auto sink = record::open_frame_sink(plan);
  std::size_t next = 0;
  for (auto _ : state) {
    sink->add_frame(1, pictures[next].data(), the_display.palette);
    next = (next + 1) % pictures.size();
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Fixed counts keep the file the sink writes meanwhile small (a WebP holds its frames in memory).
BENCHMARK(BM_AnimationFrame<record::OutputKind::gif>)->Name("BM_GifFrame")->Arg(1)->Iterations(2000)->ArgName("scale")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimationFrame<record::OutputKind::gif>)->Name("BM_GifFrame")->Arg(4)->Iterations(200)->ArgName("scale")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimationFrame<record::OutputKind::apng>)->Name("BM_ApngFrame")->Arg(1)->Iterations(300)
    ->ArgName("scale")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimationFrame<record::OutputKind::apng>)->Name("BM_ApngFrame")->Arg(4)->Iterations(30)
    ->ArgName("scale")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimationFrame<record::OutputKind::webp>)->Name("BM_WebpFrame")->Arg(1)->Iterations(200)
    ->ArgName("scale")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimationFrame<record::OutputKind::webp>)->Name("BM_WebpFrame")->Arg(4)->Iterations(20)
    ->ArgName("scale")->Unit(benchmark::kMicrosecond);

constexpr long run_passes = 20'000;

// A whole recording into one PNG, as wobblejar-record runs it, the file written and taken away again.
void BM_PngRun(benchmark::State& state) {
  record::RecordPlan plan;
  plan.passes = run_passes;
  plan.kind = record::OutputKind::png;
  plan.output = scratch_name(".png");
  const StopSignals stop{};
  for (auto _ : state) {
    const auto sink = record::open_frame_sink(plan);
    record::Recorder recorder(plan, *sink, stop, false);
    reset_display();
    attach_device(&recorder);
    run_main_routine({.seed = bench_seed});
    attach_device(nullptr);
    if (recorder.passes_run() != run_passes) state.SkipWithError(("ran " + std::to_string(recorder.passes_run())).c_str());
    sink->finish();
  }
  state.counters["passes"] =
      benchmark::Counter(static_cast<double>(state.iterations() * run_passes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PngRun)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
}  // namespace wj::bench
