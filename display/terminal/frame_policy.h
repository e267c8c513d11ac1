#pragma once
// When the terminal device starts a frame, and at which colour depth it draws cells.
//
// Output follows the link: a frame starts once the one before has been taken whole by the
// terminal (never two in flight), a pass has shown a picture since the last frame began, and its
// place in the frame schedule has come (at most 60 frames a second). Told when the next pass
// comes, the policy lets a frame whose place comes before it start at once, in the same wake as
// the pass: it would show the picture there is now anyway, so the terminal gets the same pictures
// at the same rate, each as soon as it is drawn. Passes never wait for frames: a terminal that is
// behind simply sees fewer of them.
//
// A terminal of 24-bit colour whose link holds the frames below fallback_rate (each frame takes
// longer than 1 / fallback_rate to drain) is drawn in 256 colours, about half the bytes; once the
// link would carry 24-bit frames at recovery_rate again, the policy goes back. Pure: the caller
// passes the time in.
#include <chrono>
#include <cstddef>

#include "display/terminal/colour.h"

namespace wj {

class FramePolicy {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr Clock::duration frame_period = std::chrono::microseconds(16667);  // 60 frames a second
  static constexpr double fallback_rate = 20;  // frames a second
  static constexpr double recovery_rate = 35;
  static constexpr int frames_before_change = 4;   // frames in a depth before it may change again

  // depth: what the terminal can show; only direct colour falls back.
  explicit FramePolicy(ColourDepth depth) : best_depth_(depth), depth_(depth) {}

  // A pass has put a new picture in place.
  void note_new_picture() { new_picture_ = true; }
  // The frame in flight is no longer wanted (the screen is drawn afresh): the next may start at once.
  void forget_frame_in_flight() { in_flight_ = false; }

  // True when a frame may start now. picture_until: when the next pass replaces the picture (when
  // known; by default not before now).
  bool may_start(Clock::time_point now, Clock::time_point picture_until = {}) const {
    return !in_flight_ && new_picture_ && (now >= next_start_ || next_start_ < picture_until);
  }
  // The earliest time a frame may start, given that the frame in flight drains and a picture waits.
  Clock::time_point next_start() const { return next_start_; }
  bool frame_in_flight() const { return in_flight_; }

  void frame_started(Clock::time_point now, std::size_t bytes);
  // The terminal has taken the last byte of the frame.
  void frame_drained(Clock::time_point now);

  // The depth the next frame is drawn at.
  ColourDepth depth() const { return depth_; }
  // True once two frames or more have drained in the current depth, taking longer on average than
  // a frame at frames_per_second would: the link holds the frames below that rate.
  bool link_slower_than(double frames_per_second) const {
    return frames_in_depth_ >= 2 && drain_seconds_ > 1 / frames_per_second;
  }

 private:
  ColourDepth best_depth_, depth_;
  bool new_picture_ = false;
  bool in_flight_ = false;
  Clock::time_point started_{};
  Clock::time_point next_start_{};
  std::size_t bytes_ = 0;
  // Smoothed over the last frames in the current depth: how long a frame took to drain, its size.
  double drain_seconds_ = 0, frame_bytes_ = 0;
  int frames_in_depth_ = 0;
  double best_depth_bytes_ = 0;  // the smoothed frame size when the policy last left best_depth_
};

}  // namespace wj
