#include "display/recorder/recorder.h"

#include <algorithm>
#include <cstdio>

#include "display/recorder/output_file.h"
#include "display/recorder/progress.h"

namespace wj::record {

namespace {

constexpr auto progress_interval = std::chrono::milliseconds(100);  // at most ten lines a second

}  // namespace

Recorder::Recorder(const RecordPlan& plan, FrameSink& sink, const wj::StopSignals& stop, bool progress)
    : plan_(plan),
      sink_(sink),
      stop_(stop),
      progress_(progress),
      keys_(plan.keys),
      started_at_(std::chrono::steady_clock::now()),
      last_progress_(started_at_) {}

void Recorder::wait_for_key() {
  if (!started_) {
    started_ = true;
    push_key(0x0D);
  } else {
    end_run();
  }
}

void Recorder::end_run() {
  ended_ = true;
  keys_.clear();
  clear_keys();
  hold_key(0x1B);
}

void Recorder::key_poll() {
  if (ended_) return;
  ++pass_;
  if (stop_.raised() != 0) {
    stopped_ = true;
    end_run();
    return;
  }
  if (pass_ >= plan_.from && (pass_ - plan_.from) % plan_.every == 0 && needs_frame()) {
    try {
      sink_.add_frame(pass_, picture(), the_display.palette);
      ++frames_;
    } catch (const RefusedOutput& e) {
      failure_ = e.what();
      refused_ = true;
      end_run();
      return;
    } catch (const WriteError& e) {
      failure_ = e.what();
      end_run();
      return;
    }
  }
  if (pass_ == plan_.passes) {
    end_run();
    return;
  }
  keys_.feed(pass_);
  if (progress_) show_progress();
}

// A sink that keeps only the last recorded pass needs this one only if it may be the last: the run's
// last recorded pass, or one after which a key is read before the next recorded pass (any key but
// SPACE and p ends the run). Keys already on their way into the queue or in it, and keys given for
// this pass or one before the next recorded one, count; so a run copies the picture at a few passes,
// not at every one.
bool Recorder::needs_frame() const {
  if (!sink_.keeps_last_frame_only()) return true;
  const long next = pass_ + plan_.every;
  if (next > plan_.passes || keys_waiting() || keys_.waiting()) return true;
  const auto due = std::lower_bound(plan_.keys.begin(), plan_.keys.end(), pass_,
                                    [](const KeyPress& key, long pass) { return key.pass < pass; });
  return due != plan_.keys.end() && due->pass < next;
}

void Recorder::show_progress() {
  const auto now = std::chrono::steady_clock::now();
  if (now - last_progress_ < progress_interval) return;
  last_progress_ = now;
  const double seconds = std::chrono::duration<double>(now - started_at_).count();
  std::fprintf(stderr, "\rwobblejar-record: %s\033[K", describe_progress(pass_, plan_.passes, seconds).c_str());
  std::fflush(stderr);
}

void Recorder::clear_progress() const {
  if (progress_) std::fputs("\r\033[K", stderr);
}

}  // namespace wj::record
