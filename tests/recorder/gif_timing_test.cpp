#include "display/recorder/gif_timing.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace wj::record {
namespace {

// The delays of the first recorded frames, each frame's delays in one list.
std::vector<std::vector<std::uint16_t>> first_delays(long every, int frames) {
  GifClock clock(every);
  std::vector<std::vector<std::uint16_t>> delays;
  for (int i = 0; i < frames; ++i) delays.push_back(clock.next_delays());
  return delays;
}

TEST(GifClock, KeepsTheRunsTimeInCentiseconds) {
  using Delays = std::vector<std::vector<std::uint16_t>>;
  const struct {
    long every;
    Delays delays;
  } cases[] = {
      {1, {{2}, {2}, {2}, {2}}},                                  // 1/70 s is shorter than any GIF delay
      {2, {{3}, {3}, {3}, {2}, {3}, {3}, {3}}},                   // 2/70 s: 20/7 cs, rounded frame by frame
      {7, {{10}, {10}, {10}}},
      {45875, {{32768, 32768}}},                                  // 655.36 s: one centisecond past 16 bits
      {45874, {{65534}}},                                         // just inside
      {46000, {{32857, 32857}, {32858, 32857}}},                  // 657.14 s: two frames of the picture each
      {100000000, {{}}},                                          // 16 days: one frame, checked by its total
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.every);
    const Delays delays = first_delays(c.every, static_cast<int>(c.delays.size()));
    if (!c.delays[0].empty()) {
      EXPECT_EQ(delays, c.delays);
    }
    long long total = 0;
    for (std::size_t frame = 0; frame < delays.size(); ++frame) {
      for (const std::uint16_t delay : delays[frame]) {
        EXPECT_GE(delay, shortest_gif_delay);
        total += delay;
      }
      const long long end = ((static_cast<long long>(frame) + 1) * c.every * 100 + 35) / 70;
      if (c.every >= 2) {
        EXPECT_EQ(total, end) << "frame " << frame << " ends where the run's time says";
      }
    }
  }
}

}  // namespace
}  // namespace wj::record
