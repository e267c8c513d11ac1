#include "display/recorder/recorder.h"

#include <cstdio>

#include "display/recorder/output_file.h"

namespace wj::record {

Recorder::Recorder(const RecordPlan& plan, FrameSink& sink, const wj::StopSignals& stop, bool progress)
    : plan_(plan), sink_(sink), stop_(stop), progress_(progress), keys_(plan.keys) {}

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
  if (pass_ >= plan_.from && (pass_ - plan_.from) % plan_.every == 0) {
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

void Recorder::show_progress() {
  const auto now = std::chrono::steady_clock::now();
  if (now - last_progress_ < std::chrono::milliseconds(100)) return;
  last_progress_ = now;
  constexpr int width = 40;
  const int filled = static_cast<int>(static_cast<long long>(pass_) * width / plan_.passes);
  std::fprintf(stderr, "\r[%.*s%*s] %3d%%  pass %ld of %ld", filled, "========================================",
               width - filled, "", static_cast<int>(static_cast<long long>(pass_) * 100 / plan_.passes), pass_,
               plan_.passes);
  std::fflush(stderr);
}

void Recorder::clear_progress() const {
  if (progress_) std::fputs("\r\033[K", stderr);
}

}  // namespace wj::record
