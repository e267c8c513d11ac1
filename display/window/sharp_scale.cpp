#include "display/window/sharp_scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace wj {
namespace {

constexpr std::uint32_t opaque = 0xFF000000;

// a and b mixed, weight/256 of b; red and blue go in one step, green in another.
inline std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
  const std::uint32_t keep = 256 - weight;
  const std::uint32_t red_blue = ((a & 0xFF00FF) * keep + (b & 0xFF00FF) * weight) >> 8 & 0xFF00FF;
  const std::uint32_t green = ((a & 0x00FF00) * keep + (b & 0x00FF00) * weight) >> 8 & 0x00FF00;
  return opaque | red_blue | green;
}

// Two rows mixed byte by byte, weight/256 of second: the same sums as mix(), in a form that
// vectorises, for the rows where two source rows meet.
void mix_rows(const std::uint32_t* first, const std::uint32_t* second, std::uint32_t weight, std::uint32_t* out,
              std::size_t width) {
  const auto* a = reinterpret_cast<const std::uint8_t*>(first);
  const auto* b = reinterpret_cast<const std::uint8_t*>(second);
  auto* __restrict o = reinterpret_cast<std::uint8_t*>(out);
  const std::uint32_t keep = 256 - weight;
  for (std::size_t i = 0; i < width * 4; ++i) o[i] = static_cast<std::uint8_t>((a[i] * keep + b[i] * weight) >> 8);
}

}  // namespace

std::vector<SharpScaler::Tap> SharpScaler::sample_axis(int source_length, int shown_length) {
  const int factor = std::max(1, (shown_length + source_length - 1) / source_length);
  const int between = source_length * factor;  // the size after the nearest step
  std::vector<Tap> taps(static_cast<std::size_t>(shown_length));
  for (int x = 0; x < shown_length; ++x) {
    // Centre of output pixel x on the in-between grid, as linear sampling places it.
    const double u = std::clamp((x + 0.5) * between / shown_length - 0.5, 0.0, between - 1.0);
    const int left = static_cast<int>(u);
    const int right = std::min(left + 1, between - 1);
    const auto weight = static_cast<std::uint32_t>(std::lround((u - left) * 256));
    Tap& tap = taps[static_cast<std::size_t>(x)];
    tap.first = left / factor;
    tap.second = right / factor;
    tap.weight = tap.first == tap.second ? 0 : weight;
    if (tap.weight == 256) tap = {tap.second, tap.second, 0};
  }
  return taps;
}

void SharpScaler::configure(Size source, Size shown) {
  if (source == source_ && shown == shown_) return;
  source_ = source;
  shown_ = shown;
  columns_ = sample_axis(source.width, shown.width);
  rows_ = sample_axis(source.height, shown.height);
  wide_rows_.assign(static_cast<std::size_t>(source.height) * static_cast<std::size_t>(shown.width), 0);
}

void SharpScaler::scale(const std::uint32_t* source, std::size_t source_pitch, std::uint32_t* out,
                        std::size_t out_pitch) {
  const auto width = static_cast<std::size_t>(shown_.width);
  for (int y = 0; y < source_.height; ++y) {
    const std::uint32_t* in = source + static_cast<std::size_t>(y) * source_pitch;
    std::uint32_t* wide = wide_rows_.data() + static_cast<std::size_t>(y) * width;
    for (std::size_t x = 0; x < width; ++x) {
      const Tap& tap = columns_[x];
      wide[x] = tap.weight == 0 ? (opaque | in[tap.first]) : mix(in[tap.first], in[tap.second], tap.weight);
    }
  }
  for (int y = 0; y < shown_.height; ++y) {
    const Tap& tap = rows_[static_cast<std::size_t>(y)];
    const std::uint32_t* first = wide_rows_.data() + static_cast<std::size_t>(tap.first) * width;
    std::uint32_t* row = out + static_cast<std::size_t>(y) * out_pitch;
    if (tap.weight == 0) {
      std::memcpy(row, first, width * sizeof(std::uint32_t));
      continue;
    }
    const std::uint32_t* second = wide_rows_.data() + static_cast<std::size_t>(tap.second) * width;
    mix_rows(first, second, tap.weight, row, width);
  }
}

}  // namespace wj
