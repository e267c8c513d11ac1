#include "display/terminal/frame_policy.h"

#include <algorithm>

namespace wj {
namespace {

constexpr double smoothing = 0.25;  // weight of the newest frame in the running means

double smoothed(double mean, double value, int frames) {
  return frames == 0 ? value : mean + smoothing * (value - mean);
}

}  // namespace

void FramePolicy::frame_started(Clock::time_point now, std::size_t bytes) {
  in_flight_ = true;
  new_picture_ = false;
  started_ = now;
  bytes_ = bytes;
  // The schedule keeps its step, so 60 a second are kept on average while frames wait for passes;
  // after a slow frame it starts again from now instead of catching up in a burst.
  next_start_ = std::max(next_start_, now - frame_period) + frame_period;
}

void FramePolicy::frame_drained(Clock::time_point now) {
  if (!in_flight_) return;
  in_flight_ = false;
  const double seconds = std::chrono::duration<double>(now - started_).count();
  drain_seconds_ = smoothed(drain_seconds_, seconds, frames_in_depth_);
  frame_bytes_ = smoothed(frame_bytes_, static_cast<double>(bytes_), frames_in_depth_);
  ++frames_in_depth_;
  if (best_depth_ != ColourDepth::direct || frames_in_depth_ < frames_before_change) return;
  if (depth_ == ColourDepth::direct && drain_seconds_ > 1 / fallback_rate) {
    best_depth_bytes_ = frame_bytes_;
    depth_ = ColourDepth::indexed256;
    frames_in_depth_ = 0;
  } else if (depth_ == ColourDepth::indexed256 && frame_bytes_ > 0) {
    // A 24-bit frame would take as much longer as it is larger.
    const double direct_seconds = drain_seconds_ * std::max(best_depth_bytes_ / frame_bytes_, 1.0);
    if (direct_seconds < 1 / recovery_rate) {
      depth_ = ColourDepth::direct;
      frames_in_depth_ = 0;
    }
  }
}

}  // namespace wj
