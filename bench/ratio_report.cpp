// The benchmark's entry point: the usual console report, then the speed-up of every fast form over
// its plain reference timed in the same run (a benchmark named X_plain pairs with X).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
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

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
