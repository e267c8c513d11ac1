// Sharp scaling against its definition: nearest up to a whole multiple, then linear down.
#include "display/window/sharp_scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace wj {
namespace {

using Pixels = std::vector<std::uint32_t>;

Pixels random_image(Size size, unsigned seed) {
  Pixels pixels(static_cast<std::size_t>(size.width * size.height));
  std::uint32_t state = seed;
  for (std::uint32_t& p : pixels) {
    state = state * 1664525u + 1013904223u;
    p = 0xFF000000 | state >> 8;
  }
  return pixels;
}

Pixels scale(const Pixels& source, Size from, Size to) {
  SharpScaler scaler;
  scaler.configure(from, to);
  Pixels out(static_cast<std::size_t>(to.width * to.height), 0);
  scaler.scale(source.data(), static_cast<std::size_t>(from.width), out.data(), static_cast<std::size_t>(to.width));
  return out;
}

int channel(std::uint32_t pixel, int shift) { return static_cast<int>(pixel >> shift & 0xFF); }

// The definition, worked out the long way: the in-between image of whole multiples, then linear
// sampling at output pixel centres, in doubles.
double reference_channel(const Pixels& source, Size from, Size to, int x, int y, int shift) {
  const int fx = std::max(1, (to.width + from.width - 1) / from.width);
  const int fy = std::max(1, (to.height + from.height - 1) / from.height);
  const int bw = from.width * fx, bh = from.height * fy;
  auto between = [&](int bx, int by) {
    return channel(source[static_cast<std::size_t>(by / fy * from.width + bx / fx)], shift);
  };
  const double u = std::clamp((x + 0.5) * bw / to.width - 0.5, 0.0, bw - 1.0);
  const double v = std::clamp((y + 0.5) * bh / to.height - 0.5, 0.0, bh - 1.0);
  const int u0 = static_cast<int>(u), v0 = static_cast<int>(v);
  const int u1 = std::min(u0 + 1, bw - 1), v1 = std::min(v0 + 1, bh - 1);
  const double du = u - u0, dv = v - v0;
  return (between(u0, v0) * (1 - du) + between(u1, v0) * du) * (1 - dv) +
         (between(u0, v1) * (1 - du) + between(u1, v1) * du) * dv;
}

TEST(SharpScale, MatchesNearestThenLinearAtEverySize) {
  const struct {
    Size from, to;
  } cases[] = {
      {{320, 200}, {960, 600}},  // whole multiples: no mixing at all
      {{320, 200}, {960, 720}},  // the default window
      {{5, 4}, {17, 13}},        // odd factors on both axes
      {{7, 3}, {7, 3}},          // same size
      {{640, 400}, {320, 240}},  // smaller than the source
      {{4, 4}, {5, 1000}},       // one axis barely up, the other far up
  };
  for (const auto& c : cases) {
    const Pixels source = random_image(c.from, 7);
    const Pixels out = scale(source, c.from, c.to);
    int worst = 0;
    for (int y = 0; y < c.to.height; ++y) {
      for (int x = 0; x < c.to.width; ++x) {
        const std::uint32_t got = out[static_cast<std::size_t>(y * c.to.width + x)];
        ASSERT_EQ(got >> 24, 0xFFu);
        for (int shift : {0, 8, 16}) {
          const double want = reference_channel(source, c.from, c.to, x, y, shift);
          worst = std::max(worst, static_cast<int>(std::ceil(std::abs(channel(got, shift) - want))));
        }
      }
    }
    // Weights in 256ths, mixed across then down: two roundings down of under one step each.
    EXPECT_LE(worst, 2) << c.from.width << "x" << c.from.height << " to " << c.to.width << "x" << c.to.height;
  }
}

TEST(SharpScale, OnlyOneOutputPixelMixesAtEachSeam) {
  // Stripes of black and white one source pixel wide, as sharp as the picture gets.
  const Size from{320, 200}, to{1000, 750};
  Pixels source(static_cast<std::size_t>(from.width * from.height));
  for (int y = 0; y < from.height; ++y) {
    for (int x = 0; x < from.width; ++x) source[static_cast<std::size_t>(y * from.width + x)] = x % 2 ? 0xFFFFFFFF : 0xFF000000;
  }
  const Pixels out = scale(source, from, to);
  for (int y : {0, 374, 749}) {
    int mixed = 0;
    for (int x = 0; x < to.width; ++x) {
      const std::uint32_t p = out[static_cast<std::size_t>(y * to.width + x)];
      if (p != 0xFFFFFFFF && p != 0xFF000000) ++mixed;
    }
    EXPECT_LE(mixed, from.width - 1) << "row " << y;
    EXPECT_GT(mixed, 0) << "row " << y;  // 1000 / 320 is no whole number: some seams must mix
  }
  for (int x = 0; x < to.width; x += 97) {  // the stripes run straight down, unmixed
    for (int y = 1; y < to.height; ++y) {
      ASSERT_EQ(out[static_cast<std::size_t>(y * to.width + x)], out[static_cast<std::size_t>(x)]) << x << ", " << y;
    }
  }
}

TEST(SharpScale, ReconfiguringForANewSizeLeavesNothingOfTheOld) {
  const Size from{3, 2};
  const Pixels source = random_image(from, 11);
  SharpScaler scaler;
  scaler.configure(from, {30, 20});
  Pixels big(600);
  scaler.scale(source.data(), 3, big.data(), 30);
  scaler.configure(from, {4, 3});
  Pixels small(12);
  scaler.scale(source.data(), 3, small.data(), 4);
  EXPECT_EQ(small, scale(source, from, {4, 3}));
}

}  // namespace
}  // namespace wj
