#include "display/terminal/frame_policy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace wj {
namespace {

using namespace std::chrono_literals;
using Clock = FramePolicy::Clock;

// A fake clock and a terminal that takes bytes at a fixed rate: run() drives passes at 70 a second
// for a while and the device's loop around the policy, as the terminal device does it.
class LinkPolicy : public ::testing::Test {
 protected:
  struct Outcome {
    int frames = 0;
    int passes = 0;
    ColourDepth last_depth = ColourDepth::direct;
    std::vector<int> shown;  // for each frame, the pass whose picture it shows
    int started_with_a_pass = 0;  // frames started in the same step as a pass
  };

  // bytes_of(depth): the size of a frame. bytes_per_second: what the terminal takes; 0 is at once.
  template <typename Sizes>
  Outcome run(FramePolicy& policy, Clock::duration length, double bytes_per_second, Sizes bytes_of) {
    Outcome outcome;
    const Clock::duration pass_period = std::chrono::nanoseconds(1'000'000'000 / 70);
    const Clock::time_point end = now_ + length;
    Clock::time_point next_pass = now_;
    while (now_ < end) {
      bool pass_now = false;
      if (now_ >= next_pass) {
        policy.note_new_picture();
        ++outcome.passes;
        next_pass += pass_period;
        pass_now = true;
      }
      if (policy.frame_in_flight() && now_ >= drained_at_) policy.frame_drained(now_);
      if (policy.may_start(now_, tell_next_pass_ ? next_pass : Clock::time_point{})) {
        const std::size_t bytes = bytes_of(policy.depth());
        policy.frame_started(now_, bytes);
        ++outcome.frames;
        outcome.shown.push_back(outcome.passes);
        outcome.started_with_a_pass += pass_now;
        const auto drain = bytes_per_second == 0 ? Clock::duration::zero()
                                                  : std::chrono::duration_cast<Clock::duration>(
                                                        std::chrono::duration<double>(static_cast<double>(bytes) / bytes_per_second));
        drained_at_ = now_ + drain;
      }
      now_ += 1ms;
    }
    outcome.last_depth = policy.depth();
    return outcome;
  }

  Clock::time_point now_{};
  Clock::time_point drained_at_ = Clock::time_point::max();  // of the frame in flight
  bool tell_next_pass_ = false;  // the loop passes the next pass's time to may_start
};

std::size_t half_in_256(ColourDepth depth) { return depth == ColourDepth::direct ? 40'000 : 20'000; }

TEST_F(LinkPolicy, FramesFollowTheLink) {
  struct Case {
    const char* what;
    double bytes_per_second;
    int least_frames, most_frames;  // in two seconds of 140 passes
    ColourDepth depth_after;
  } cases[] = {
      {"a reader that keeps up: 60 frames a second, never more", 0, 118, 121, ColourDepth::direct},
      {"10 MB/s: 60 a second in 24-bit", 10e6, 110, 121, ColourDepth::direct},
      {"1.2 MB/s: 30 a second in 24-bit, no fall back", 1.2e6, 50, 62, ColourDepth::direct},
      {"600 KB/s: 15 a second, then 256 colours at 30", 600e3, 45, 70, ColourDepth::indexed256},
      {"200 KB/s: 5 a second, then 256 colours at 10", 200e3, 12, 22, ColourDepth::indexed256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FramePolicy policy(ColourDepth::direct);
    const Outcome outcome = run(policy, 2s, c.bytes_per_second, half_in_256);
    EXPECT_EQ(outcome.passes, 140);
    EXPECT_GE(outcome.frames, c.least_frames);
    EXPECT_LE(outcome.frames, c.most_frames);
    EXPECT_EQ(outcome.last_depth, c.depth_after);
  }
}

// Told when the next pass comes, a frame whose place comes first starts with the pass before it:
// the same pictures at the same rate, with no wake of their own.
TEST_F(LinkPolicy, AFrameDueBeforeTheNextPassStartsWithThePass) {
  for (const double bytes_per_second : {0.0, 10e6}) {
    SCOPED_TRACE(bytes_per_second);
    FramePolicy at_its_place(ColourDepth::direct), with_the_pass(ColourDepth::direct);
    const Clock::time_point start = now_;
    const Outcome waited = run(at_its_place, 2s, bytes_per_second, half_in_256);
    now_ = start;
    drained_at_ = Clock::time_point::max();
    tell_next_pass_ = true;
    const Outcome early = run(with_the_pass, 2s, bytes_per_second, half_in_256);
    tell_next_pass_ = false;
    EXPECT_GE(early.frames, 118);
    EXPECT_LE(early.frames, 121);
    EXPECT_EQ(early.shown, waited.shown);
    EXPECT_EQ(early.started_with_a_pass, early.frames);
    EXPECT_LT(waited.started_with_a_pass, waited.frames / 2);
  }
}

TEST_F(LinkPolicy, TellsALinkSlowerThanARateAfterTwoFrames) {
  FramePolicy policy(ColourDepth::indexed256);
  EXPECT_FALSE(policy.link_slower_than(20));
  run(policy, 300ms, 200e3, [](ColourDepth) { return std::size_t{100'000}; });  // half a second each
  EXPECT_FALSE(policy.link_slower_than(20));  // one frame drained so far
  run(policy, 900ms, 200e3, [](ColourDepth) { return std::size_t{100'000}; });
  EXPECT_TRUE(policy.link_slower_than(20));
  EXPECT_FALSE(policy.link_slower_than(1));
}

TEST_F(LinkPolicy, A256ColourTerminalNeverChangesDepth) {
  FramePolicy policy(ColourDepth::indexed256);
  run(policy, 2s, 200e3, half_in_256);
  EXPECT_EQ(policy.depth(), ColourDepth::indexed256);
}

TEST_F(LinkPolicy, GoesBackTo24BitOnceTheLinkCarriesItAgain) {
  FramePolicy policy(ColourDepth::direct);
  run(policy, 2s, 200e3, half_in_256);
  ASSERT_EQ(policy.depth(), ColourDepth::indexed256);
  run(policy, 2s, 5e6, half_in_256);  // 40 KB at 5 MB/s: 125 a second
  EXPECT_EQ(policy.depth(), ColourDepth::direct);
}

TEST_F(LinkPolicy, DoesNotSwingBackAndForthOnTheEdge) {
  FramePolicy policy(ColourDepth::direct);
  run(policy, 2s, 700e3, half_in_256);  // 17 a second in 24-bit, 35 in 256 colours
  ASSERT_EQ(policy.depth(), ColourDepth::indexed256);
  int changes = 0;
  ColourDepth last = policy.depth();
  for (int i = 0; i < 40; ++i) {
    run(policy, 100ms, 700e3, half_in_256);
    if (policy.depth() != last) ++changes;
    last = policy.depth();
  }
  EXPECT_EQ(changes, 0);
}

TEST_F(LinkPolicy, OneFrameInFlightAndOnlyForANewPicture) {
  FramePolicy policy(ColourDepth::direct);
  EXPECT_FALSE(policy.may_start(now_));  // nothing shown yet
  policy.note_new_picture();
  ASSERT_TRUE(policy.may_start(now_));
  policy.frame_started(now_, 1000);
  policy.note_new_picture();
  EXPECT_FALSE(policy.may_start(now_ + 1s));  // the frame has not drained
  policy.frame_drained(now_ + 5ms);
  EXPECT_FALSE(policy.may_start(now_ + 10ms));  // within the frame period
  EXPECT_EQ(policy.next_start(), now_ + FramePolicy::frame_period);
  EXPECT_TRUE(policy.may_start(now_ + FramePolicy::frame_period));
  policy.frame_started(now_ + 20ms, 1000);
  policy.frame_drained(now_ + 21ms);
  EXPECT_FALSE(policy.may_start(now_ + 1s));  // no pass since: the same picture is not sent again
}

TEST_F(LinkPolicy, AFrameThatWasDroppedLetsTheNextStartAtOnce) {
  FramePolicy policy(ColourDepth::direct);
  policy.note_new_picture();
  policy.frame_started(now_, 1000);
  policy.forget_frame_in_flight();
  policy.note_new_picture();
  EXPECT_TRUE(policy.may_start(now_ + FramePolicy::frame_period));
}

}  // namespace
}  // namespace wj
