#pragma once
// The recorder: a device that plays the person at the keyboard. It types the start key, types the
// scripted keys just before the key poll of their pass (keys beyond the queue's room wait for the
// next passes, so none is lost), ends the run with a quit key at the last pass, and hands the picture
// and palette of every recorded pass, as they stand at its key poll, to a frame sink.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "display/device.h"
#include "display/key_feed.h"
#include "display/recorder/frame_sink.h"
#include "display/recorder/record_plan.h"
#include "display/stop_signals.h"

namespace wj::record {

class Recorder final : public Device {
 public:
  // stop: a signal raised there ends the run at the next key poll, recording nothing more.
  // progress: shows on standard error, at most ten times a second, one line of how far the run is.
  Recorder(const RecordPlan& plan, FrameSink& sink, const wj::StopSignals& stop, bool progress);

  void key_poll() override;
  void wait_for_key() override;

  long passes_run() const { return pass_; }
  long frames_written() const { return frames_; }
  bool stopped() const { return stopped_; }
  // A write that failed during the run; the run was ended at once.
  const std::optional<std::string>& failure() const { return failure_; }
  bool refused() const { return refused_; }  // the failure is a name taken by something not a regular file
  void clear_progress() const;  // takes the progress line away, for the closing line in its place

 private:
  void end_run();
  bool needs_frame() const;
  void show_progress();

  const RecordPlan& plan_;
  FrameSink& sink_;
  const wj::StopSignals& stop_;
  bool progress_;
  long pass_ = 0;
  long frames_ = 0;
  wj::KeyFeed keys_;
  bool started_ = false, ended_ = false, stopped_ = false, refused_ = false;
  std::optional<std::string> failure_;
  std::chrono::steady_clock::time_point started_at_, last_progress_;
};

}  // namespace wj::record
