#pragma once
// When each frame of a GIF is shown. Recorded frame n (counting from 0) ends at (n + 1) * every / 70
// seconds, rounded to the centisecond, so the GIF keeps the run's time however long it plays. No
// delay is shorter than 2 cs (browsers slow down anything shorter), and a frame longer than one GIF
// delay can hold (65535 cs, about 11 minutes) is shown as several equal frames of the same picture.
#include <cstdint>
#include <vector>

namespace wj::record {

inline constexpr int shortest_gif_delay = 2;         // centiseconds
inline constexpr long longest_gif_delay = 65535;     // centiseconds, the 16 bits of a delay

class GifClock {
 public:
  explicit GifClock(long every) : every_(every) {}
  // The delays of the next recorded frame: one, or several when it lasts longer than one delay holds.
  std::vector<std::uint16_t> next_delays();

 private:
  long every_;
  long long frames_ = 0, elapsed_ = 0;  // centiseconds shown so far
};

}  // namespace wj::record
