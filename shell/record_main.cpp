// wobblejar-record: the animation without a screen, recorded into PNG, GIF, animated PNG or WebP, MP4
// or WebM files.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "display/device.h"
#include "display/recorder/frame_sink.h"
#include "display/recorder/output_file.h"
#include "display/recorder/recorder.h"
#include "display/stop_signals.h"
#include "shell/command_line.h"
#include "shell/error_line.h"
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

constexpr int failed_write = 1, bad_input = 2;

int fail(const std::string& message, int status, bool point_to_help = false) {
  wj::write_error_line("wobblejar-record", message);
  if (point_to_help) std::fputs("Try 'wobblejar-record --help' for more information.\n", stderr);
  return status;
}

std::string count_of(long count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The signals that stop a run. A CPU time limit is a stop like any other.
constexpr std::initializer_list<int> stop_signal_numbers = {SIGINT, SIGTERM, SIGHUP, SIGXCPU};

// Says how far the run came and ends the process by the signal that stopped it.
int end_interrupted(int signal, long passes, long kept) {
  const std::string what_stays = kept > 0 ? "; the " + count_of(kept, "file", "files") + " finished before it " +
                                                (kept == 1 ? "is kept" : "are kept")
                                          : "; nothing written";
  fail("interrupted at pass " + std::to_string(passes) + what_stays, failed_write);
  wj::end_by_signal(signal);
  return 128 + signal;
}

// The same for a stop that came once the file was in place: it is whole, and the line says so.
int end_interrupted_after_writing(int signal, long passes, const std::string& where) {
  fail("interrupted at pass " + std::to_string(passes) + ", after " + where + " was written in full", failed_write);
  wj::end_by_signal(signal);
  return 128 + signal;
}

// Holds the stop signals back from here on: one that comes while the file is put in place waits, to be
// seen once it is there (a signal handled then would be noted too late for anyone to look at).
void hold_stop_signals() {
  sigset_t held;
  sigemptyset(&held);
  for (const int signal : stop_signal_numbers) sigaddset(&held, signal);
  sigprocmask(SIG_BLOCK, &held, nullptr);
}

// A stop signal that came and was held back, or 0.
int held_stop_signal() {
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  for (const int signal : stop_signal_numbers) {
    if (sigismember(&pending, signal) == 1) return signal;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace wj::record;
  Options options;
  try {
    options = parse_options(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const wj::UsageError& e) {
    return fail(e.what(), bad_input, true);
  }
  if (options.help) return wj::write_standard_output("wobblejar-record", usage_text);
  if (options.version) return wj::write_standard_output("wobblejar-record", "wobblejar-record " WOBBLEJAR_VERSION "\n");

  // Taken before the output opens (a video's header is written then), so that a stop never finds the
  // default action. Past a file size limit a write then fails, and is reported like any other failed
  // write, instead of the signal ending the run.
  const wj::StopSignals stop_signals(stop_signal_numbers);
  std::signal(SIGXFSZ, SIG_IGN);

  const RecordPlan& plan = options.plan;
  std::unique_ptr<FrameSink> sink;
  try {
    sink = open_frame_sink(plan);
  } catch (const RefusedOutput& e) {
    return fail(e.what(), bad_input);
  } catch (const WriteError& e) {
    return fail(e.what(), failed_write);
  }

  const auto start = std::chrono::steady_clock::now();
  Recorder recorder(plan, *sink, stop_signals, ::isatty(STDERR_FILENO) == 1);
  wj::attach_device(&recorder);
  wj::run_main_routine({.seed = options.seed});
  wj::attach_device(nullptr);
  recorder.clear_progress();

  // A series keeps the files it finished before the signal; say so rather than "nothing written".
  const long finished = plan.kind == OutputKind::png_series ? recorder.frames_written() : 0;
  if (recorder.stopped() || stop_signals.raised() != 0) {
    sink.reset();
    return end_interrupted(stop_signals.raised(), recorder.passes_run(), finished);
  }
  if (recorder.failure()) return fail(*recorder.failure(), recorder.refused() ? bad_input : failed_write);
  if (recorder.frames_written() == 0) {
    sink.reset();
    return fail("nothing recorded: the run ended at pass " + std::to_string(recorder.passes_run()) +
                    ", before --from " + std::to_string(plan.from),
                bad_input, true);
  }
  const long frames = plan.kind == OutputKind::png ? 1 : recorder.frames_written();
  std::string where = plan.output;
  if (plan.kind == OutputKind::png_series) where += " (" + count_of(frames, "file", "files") + ")";
  try {
    sink->finish();
    hold_stop_signals();
    // A stop that came while the file was completed still ends the run with nothing in place.
    if (stop_signals.raised() != 0) {
      sink.reset();
      return end_interrupted(stop_signals.raised(), recorder.passes_run(), finished);
    }
    sink->place();
  } catch (const WriteError& e) {
    return fail(e.what(), failed_write);
  }
  // One that came while it was put in place: the file is there, whole, and the run ends by the signal.
  const int late = stop_signals.raised() != 0 ? stop_signals.raised() : held_stop_signal();
  if (late != 0) return end_interrupted_after_writing(late, recorder.passes_run(), where);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::fprintf(stderr, "wobblejar-record: %s, %s, %s, %s, %.0f passes/s\n",
               count_of(recorder.passes_run(), "pass", "passes").c_str(), count_of(frames, "frame", "frames").c_str(),
               where.c_str(), describe_size(sink->bytes_written()).c_str(),
               seconds > 0 ? static_cast<double>(recorder.passes_run()) / seconds : 0.0);
  return 0;
}
