// What the recorder spends on a GIF frame: the widening to the scale, the LZW encoding and the write,
// through the GIF sink as a recording uses it, on pictures of a run. Frames per second at scale 1 and 4.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_states.h"
#include "display/display.h"
#include "display/recorder/frame_sink.h"

namespace wj::bench {
namespace {

constexpr int pictures_kept = 32;  // frames of a run, encoded in turn

void BM_GifFrame(benchmark::State& state) {
  static const auto pictures = record_run_pictures(pictures_kept);
  record::RecordPlan plan;
  plan.kind = record::OutputKind::gif;
  plan.scale = static_cast<int>(state.range(0));
  plan.every = 2;
  plan.output = (std::filesystem::temp_directory_path() / ("wj-gif-bench-" + std::to_string(::getpid()) + ".gif"))
                    .string();
  // Never placed: the sink takes its file away when it goes.
  const auto sink = record::open_frame_sink(plan);
  std::size_t next = 0;
  for (auto _ : state) {
    sink->add_frame(1, pictures[next].data(), the_display.palette);
    next = (next + 1) % pictures.size();
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Fixed counts keep the file the sink writes meanwhile small.
BENCHMARK(BM_GifFrame)->Arg(1)->Iterations(2000)->ArgName("scale")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GifFrame)->Arg(4)->Iterations(200)->ArgName("scale")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace wj::bench
