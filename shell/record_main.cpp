// wobblejar-record: the animation without a screen, recorded into PNG or GIF files.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "display/device.h"
#include "display/recorder/frame_sink.h"
#include "display/recorder/output_file.h"
#include "display/recorder/recorder.h"
#include "display/stop_signals.h"
#include "shell/main_routine.h"
#include "shell/record_options.h"
#include "shell/version.h"

namespace {

std::string describe_size(std::uint64_t bytes) {
  char text[32];
  if (bytes < 1024) {
    std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
  } else if (bytes < 1024 * 1024) {
    std::snprintf(text, sizeof text, "%.1f KiB", static_cast<double>(bytes) / 1024);
  } else {
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1024 * 1024));
  }
  return text;
}

int fail(const std::string& message, int status) {
  std::fprintf(stderr, "wobblejar-record: %s\n", message.c_str());
  if (status == 2) std::fputs("Try 'wobblejar-record --help' for more information.\n", stderr);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace wj::record;
  Options options;
  try {
    options = parse_options(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& e) {
    return fail(e.what(), 2);
  }
  if (options.help) {
    std::fputs(usage_text, stdout);
    return 0;
  }
  if (options.version) {
    std::puts("wobblejar-record " WOBBLEJAR_VERSION);
    return 0;
  }

  const RecordPlan& plan = options.plan;
  std::unique_ptr<FrameSink> sink;
  try {
    sink = open_frame_sink(plan);
  } catch (const WriteError& e) {
    return fail(e.what(), 1);
  }

  const wj::StopSignals stop_signals{SIGINT, SIGTERM, SIGHUP};
  // Past a file size limit a write then fails, and is reported like any other failed write, instead of
  // the signal ending the run and leaving the temporary file behind.
  std::signal(SIGXFSZ, SIG_IGN);

  const auto start = std::chrono::steady_clock::now();
  Recorder recorder(plan, *sink, stop_signals, ::isatty(STDERR_FILENO) == 1);
  wj::attach_device(&recorder);
  wj::run_main_routine({.seed = options.seed});
  wj::attach_device(nullptr);
  recorder.clear_progress();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  if (recorder.stopped()) {
    sink.reset();
    // A series keeps the files it finished before the signal; say so rather than "nothing written".
    const long kept = plan.kind == OutputKind::png_series ? recorder.frames_written() : 0;
    fail("interrupted at pass " + std::to_string(recorder.passes_run()) +
             (kept > 0 ? "; the " + std::to_string(kept) + " files finished before it are kept" : "; nothing written"),
         1);
    const int signal = stop_signals.raised();
    wj::end_by_signal(signal);
    return 128 + signal;
  }
  if (recorder.failure()) return fail(*recorder.failure(), 1);
  if (recorder.frames_written() == 0) {
    sink.reset();
    return fail("nothing recorded: the run ended at pass " + std::to_string(recorder.passes_run()) +
                    ", before --from " + std::to_string(plan.from),
                2);
  }
  try {
    sink->finish();
  } catch (const WriteError& e) {
    return fail(e.what(), 1);
  }

  const long frames = plan.kind == OutputKind::png ? 1 : recorder.frames_written();
  std::string where = plan.output;
  if (plan.kind == OutputKind::png_series) {
    where += " (" + std::to_string(frames) + " files)";
  }
  std::fprintf(stderr, "wobblejar-record: %ld passes, %ld frames, %s, %s, %.0f passes/s\n", recorder.passes_run(),
               frames, where.c_str(), describe_size(sink->bytes_written()).c_str(),
               seconds > 0 ? static_cast<double>(recorder.passes_run()) / seconds : 0.0);
  return 0;
}
