// Sharp scaling against its definition: nearest up to a whole multiple, then linear down, from
// palette indices through a colour table.
#include "display/desktop/sharp_scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace wj {
namespace {

using Indices = std::vector<std::uint8_t>;
using Pixels = std::vector<std::uint32_t>;

std::uint32_t next_random(std::uint32_t& state) { return state = state * 1664525u + 1013904223u; }

Indices random_indices(Size size, unsigned seed) {
  Indices indices(static_cast<std::size_t>(size.width * size.height));
  std::uint32_t state = seed;
  for (std::uint8_t& i : indices) i = static_cast<std::uint8_t>(next_random(state) >> 24);
  return indices;
}

ColourTable random_colours(unsigned seed, std::uint32_t alpha_mask = 0xFF000000) {
  ColourTable colours;
  std::uint32_t state = seed;
  for (std::uint32_t& c : colours) c = alpha_mask | (next_random(state) >> 8 & ~alpha_mask);
  return colours;
}

Pixels scale(const Indices& source, const ColourTable& colours, Size from, Size to) {
  SharpScaler scaler;
  scaler.configure(from, to);
  Pixels out(static_cast<std::size_t>(to.width * to.height), 0);
  scaler.scale(source.data(), static_cast<std::size_t>(from.width), colours, out.data(),
               static_cast<std::size_t>(to.width));
  return out;
}

int channel(std::uint32_t pixel, int shift) { return static_cast<int>(pixel >> shift & 0xFF); }

// The definition, worked out the long way: the in-between image of whole multiples, then linear
// sampling at output pixel centres, in doubles.
double reference_channel(const Indices& source, const ColourTable& colours, Size from, Size to, int x, int y,
                         int shift) {
  const int fx = std::max(1, (to.width + from.width - 1) / from.width);
  const int fy = std::max(1, (to.height + from.height - 1) / from.height);
  const int bw = from.width * fx, bh = from.height * fy;
  auto between = [&](int bx, int by) {
    return channel(colours[source[static_cast<std::size_t>(by / fy * from.width + bx / fx)]], shift);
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
      {{320, 200}, {960, 600}},    // whole multiples: no mixing at all
      {{320, 200}, {960, 720}},    // the default window
      {{320, 200}, {1440, 1080}},  // full HD fullscreen
      {{640, 400}, {960, 720}},    // the text screen in the default window
      {{5, 4}, {17, 13}},          // odd factors on both axes
      {{7, 3}, {7, 3}},            // same size
      {{640, 400}, {320, 240}},    // smaller than the source
      {{4, 4}, {5, 1000}},         // one axis barely up, the other far up
  };
  for (const auto& c : cases) {
    const Indices source = random_indices(c.from, 7);
    const ColourTable colours = random_colours(3);
    const Pixels out = scale(source, colours, c.from, c.to);
    int worst = 0;
    for (int y = 0; y < c.to.height; ++y) {
      for (int x = 0; x < c.to.width; ++x) {
        const std::uint32_t got = out[static_cast<std::size_t>(y * c.to.width + x)];
        ASSERT_EQ(got >> 24, 0xFFu);
        for (int shift : {0, 8, 16}) {
          const double want = reference_channel(source, colours, c.from, c.to, x, y, shift);
          worst = std::max(worst, static_cast<int>(std::ceil(std::abs(channel(got, shift) - want))));
        }
      }
    }
    // Weights in 256ths, mixed across then down: two roundings down of under one step each.
    EXPECT_LE(worst, 2) << c.from.width << "x" << c.from.height << " to " << c.to.width << "x" << c.to.height;
  }
}

TEST(SharpScale, WholeMultiplesRepeatEachColourExactly) {
  const Size from{320, 200}, to{960, 600};
  const Indices source = random_indices(from, 5);
  const ColourTable colours = random_colours(9);
  const Pixels out = scale(source, colours, from, to);
  for (int y = 0; y < to.height; ++y) {
    for (int x = 0; x < to.width; ++x) {
      ASSERT_EQ(out[static_cast<std::size_t>(y * to.width + x)],
                colours[source[static_cast<std::size_t>(y / 3 * from.width + x / 3)]])
          << x << ", " << y;
    }
  }
}

TEST(SharpScale, OnlyOneOutputPixelMixesAtEachSeam) {
  // Stripes of black and white one source pixel wide, as sharp as the picture gets.
  const Size from{320, 200}, to{1000, 750};
  ColourTable colours{};
  colours[0] = 0xFF000000;
  colours[1] = 0xFFFFFFFF;
  Indices source(static_cast<std::size_t>(from.width * from.height));
  for (int y = 0; y < from.height; ++y) {
    for (int x = 0; x < from.width; ++x) source[static_cast<std::size_t>(y * from.width + x)] = static_cast<std::uint8_t>(x % 2);
  }
  const Pixels out = scale(source, colours, from, to);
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

TEST(SharpScale, KeepsAnyWholeByteLayoutAndTheAlphaByte) {
  // Alpha in the lowest byte, red in the highest: mixing must not carry between components.
  const Size from{5, 4}, to{17, 13};
  const Indices source = random_indices(from, 21);
  const ColourTable colours = random_colours(4, 0x000000FF);
  const Pixels out = scale(source, colours, from, to);
  for (int y = 0; y < to.height; ++y) {
    for (int x = 0; x < to.width; ++x) {
      const std::uint32_t got = out[static_cast<std::size_t>(y * to.width + x)];
      ASSERT_EQ(got & 0xFF, 0xFFu);
      for (int shift : {8, 16, 24}) {
        EXPECT_LE(std::abs(channel(got, shift) - reference_channel(source, colours, from, to, x, y, shift)), 2.0);
      }
    }
  }
}

TEST(SharpScale, WritesOnlyTheShownRectangleOfAWiderOutput) {
  // A window surface's rows are longer than the shown picture; the rest of each row is the bars.
  const Size from{7, 5}, to{20, 15};
  const std::size_t index_pitch = 9, out_pitch = 32;
  Indices source(index_pitch * 5, 0xEE);  // bytes past each row's end must not be read as pixels
  ColourTable colours = random_colours(6);
  colours[0xEE] = 0xFFABCDEF;
  for (int y = 0; y < from.height; ++y) {
    for (int x = 0; x < from.width; ++x) source[static_cast<std::size_t>(y) * index_pitch + static_cast<std::size_t>(x)] =
          static_cast<std::uint8_t>(x + y * 7);
  }
  constexpr std::uint32_t untouched = 0x12345678;
  Pixels out(out_pitch * to.height, untouched);
  SharpScaler scaler;
  scaler.configure(from, to);
  scaler.scale(source.data(), index_pitch, colours, out.data(), out_pitch);
  for (int y = 0; y < to.height; ++y) {
    for (std::size_t x = 0; x < out_pitch; ++x) {
      const std::uint32_t p = out[static_cast<std::size_t>(y) * out_pitch + x];
      if (x >= static_cast<std::size_t>(to.width)) {
        ASSERT_EQ(p, untouched) << x << ", " << y;
      } else {
        ASSERT_NE(p, untouched);
        ASSERT_NE(p, 0xFFABCDEFu);
      }
    }
  }
}

TEST(SharpScale, ReconfiguringForANewSizeLeavesNothingOfTheOld) {
  const Size from{3, 2};
  const Indices source = random_indices(from, 11);
  const ColourTable colours = random_colours(2);
  SharpScaler scaler;
  scaler.configure(from, {30, 20});
  Pixels big(600);
  scaler.scale(source.data(), 3, colours, big.data(), 30);
  scaler.configure(from, {4, 3});
  Pixels small(12);
  scaler.scale(source.data(), 3, colours, small.data(), 4);
  EXPECT_EQ(small, scale(source, colours, from, {4, 3}));
  // A new palette or picture at the same size: nothing of the last frame's rows is kept.
  const ColourTable other = random_colours(8);
  scaler.scale(source.data(), 3, other, small.data(), 4);
  EXPECT_EQ(small, scale(source, other, from, {4, 3}));
}

// Frame after frame into the same pixels: each frame written as changes must leave exactly the
// pixels a whole scale of that frame gives, whatever changed (a few pixels here and there, one at
// a row's very end, a palette entry, nothing, everything) and at sizes where a block's source
// pixels fit in a word and where they do not.
TEST(SharpScale, WritingOnlyTheChangesLeavesTheWholeFrame) {
  const struct {
    Size from, to;
  } sizes[] = {
      {{320, 200}, {960, 720}}, {{320, 200}, {1440, 1080}}, {{320, 200}, {2880, 2160}},
      {{17, 9}, {61, 40}},       // odd factors, a last block cut short
      {{640, 400}, {320, 240}},  // smaller than the source: a block reaches many source pixels
  };
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.from.width << "x" << size.from.height << " to " << size.to.width << "x"
                                    << size.to.height);
    const auto width = static_cast<std::size_t>(size.from.width);
    Indices frame = random_indices(size.from, 21);
    ColourTable colours = random_colours(4);
    SharpScaler scaler;
    scaler.configure(size.from, size.to);
    constexpr std::uint32_t garbage = 0x5A5A5A5A;
    Pixels out(static_cast<std::size_t>(size.to.width * size.to.height), garbage);
    std::uint32_t state = 99;
    const auto write_and_check = [&](const char* step) {
      const Pixels before = out;
      scaler.scale_changes(frame.data(), width, colours, out.data(), static_cast<std::size_t>(size.to.width));
      ASSERT_EQ(out, scale(frame, colours, size.from, size.to)) << step;
      // What the display server is sent holds every pixel that changed, and stays in the picture.
      std::vector<std::uint8_t> sent(out.size(), 0);
      for (const Rect& r : scaler.written()) {
        ASSERT_TRUE(r.x >= 0 && r.y >= 0 && r.width > 0 && r.height > 0 && r.x + r.width <= size.to.width &&
                    r.y + r.height <= size.to.height)
            << step;
        for (int y = r.y; y < r.y + r.height; ++y) {
          std::fill_n(sent.begin() + y * size.to.width + r.x, r.width, std::uint8_t{1});
        }
      }
      for (std::size_t i = 0; i < out.size(); ++i) {
        ASSERT_TRUE(sent[i] || out[i] == before[i]) << step << ": pixel " << i << " changed but is not sent";
      }
    };
    write_and_check("the first frame, over pixels never written");
    for (int i = 0; i < 20; ++i) frame[next_random(state) % frame.size()] = static_cast<std::uint8_t>(next_random(state));
    write_and_check("scattered pixels changed");
    frame[frame.size() - 1] ^= 0x80;
    frame[width - 1] ^= 0x80;
    write_and_check("the last pixel of a row changed");
    colours[frame[frame.size() / 2]] ^= 0x00FFFFFF;
    write_and_check("a palette entry changed");
    write_and_check("nothing changed");
    EXPECT_TRUE(scaler.written().empty());
    frame = random_indices(size.from, 22);
    write_and_check("everything changed");
    std::fill(out.begin(), out.end(), garbage);
    scaler.forget_written();
    write_and_check("the pixels lost");
    scaler.scale(random_indices(size.from, 23).data(), width, colours, out.data(), static_cast<std::size_t>(size.to.width));
    write_and_check("after a whole scale of another picture");
  }
}

}  // namespace
}  // namespace wj
