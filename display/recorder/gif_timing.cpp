/*
 * Each end time is computed from the frame count, so rounding errors do not add up.
 */
#include "display/recorder/gif_timing.h"

#include <algorithm>

#include "display/display.h"

namespace wj::record {
namespace {

constexpr long long passes_per_second = nominal_pass_rate;
constexpr long long centiseconds = 100;

}  // namespace

std::vector<std::uint16_t> GifClock::next_delays() {
  ++frames_;
  const long long end = (frames_ * every_ * centiseconds + passes_per_second / 2) / passes_per_second;
  // With every = 2, the ends 3, 6, 9, 11 give delays 3, 3, 3, 2.
  const long long total = std::max<long long>(shortest_gif_delay, end - elapsed_);
  elapsed_ += total;
  const long long parts = (total + longest_gif_delay - 1) / longest_gif_delay;
  std::vector<std::uint16_t> delays(static_cast<std::size_t>(parts), static_cast<std::uint16_t>(total / parts));
  // The first parts take the remainder: 65537 becomes 32769 and 32768.
  for (long long i = 0; i < total % parts; ++i) ++delays[static_cast<std::size_t>(i)];
  return delays;
}

}  // namespace wj::record
