// The benchmark's entry point. In the console format (the default) the usual report is followed by
// the speed-up of every fast form over its plain reference timed in the same run (a benchmark named
// X_plain pairs with X). Any other format (--benchmark_format=json or csv, or BENCHMARK_FORMAT in the
// environment) is Google Benchmark's own output alone, so that it stays machine-readable.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // With repetitions the median stands for the benchmark; otherwise its one run does.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Iteration || median) {
        times_[run.run_name.str()] = run.real_accumulated_time / static_cast<double>(run.iterations);
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::FILE* out = stdout;
    std::fprintf(out, "\n%-36s %12s %12s %9s %12s\n", "fast over plain", "fast us", "plain us", "speed-up",
                 "fast per s");
    for (const auto& [plain_name, plain_time] : times_) {
      const auto mark = plain_name.find("_plain");
      if (mark == std::string::npos) continue;
      std::string fast_name = plain_name;
      fast_name.erase(mark, 6);
      const auto fast = times_.find(fast_name);
      if (fast == times_.end() || fast->second <= 0) continue;
      std::fprintf(out, "%-36s %12.2f %12.2f %8.1fx %12.0f\n", fast_name.c_str(), fast->second * 1e6,
                   plain_time * 1e6, plain_time / fast->second, 1.0 / fast->second);
    }
    std::fflush(out);
  }

 private:
  std::map<std::string, double> times_;  // seconds per iteration, by name
};

// The report format asked for, read as Google Benchmark reads it: the last --benchmark_format=
// (or -benchmark_format=) on the command line, else BENCHMARK_FORMAT, else the console.
std::string report_format(int argc, char** argv) {
  const char* from_environment = std::getenv("BENCHMARK_FORMAT");
  std::string format = from_environment != nullptr ? from_environment : "console";
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.starts_with("--")) arg.remove_prefix(2);
    else if (arg.starts_with("-")) arg.remove_prefix(1);
    constexpr std::string_view flag = "benchmark_format=";
    if (arg.starts_with(flag)) format = arg.substr(flag.size());
  }
  return format;
}

}  // namespace

int main(int argc, char** argv) {
  const bool console = report_format(argc, argv) == "console";
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (console) {
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
  } else {
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  return 0;
}
