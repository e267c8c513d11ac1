// The fast accumulation and presentation against the plain forms in bench/plain: the same accum
// buffer and the same picture, byte for byte, on many random blob tables and accum buffers. The
// presentation's pixel-by-pixel path, which is written as the plain form is, is held instead to a
// form worked out from each pixel's own position.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "display/display.h"
#include "field/accumulate.h"
#include "field/accumulate_paths.h"
#include "field/avx2/accumulate_avx2.h"
#include "field/blob_draws.h"
#include "field/blobs.h"
#include "field/cpu_features.h"
#include "field/falloff.h"
#include "field/sizes.h"
#include "output/present.h"
#include "output/present_paths.h"
#include "plain/plain.h"
#include "support/parked_blobs.h"

namespace wj {
namespace {

using Accum = std::array<std::uint16_t, accum_cells>;

constexpr float smallest_scale = 400.0f / 499.0f;
constexpr float largest_scale = 499.0f / 400.0f;

// Random blob tables that lean on the hard places: centres on and beyond every edge and corner,
// blobs wholly off the grid, the largest enlarged radius with the smallest scales, the extreme
// scales, and centres on whole and half cells where the running sums meet the box edges exactly.
class BlobTables {
 public:
  explicit BlobTables(std::uint32_t seed) : random_(seed) {}

  void fill() {
    for (int i = 1; i <= blob_count; ++i) place(i);
  }

 private:
  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random_); }
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  float radius() {
    switch (pick(4)) {
      case 0: return 5.0f + 0.07f * static_cast<float>(pick(199));  // a normal radius
      case 1: return uniform(15.0f, 38.76f);                         // enlarged
      case 2: return 38.76f;                                          // the largest
      default: return uniform(5.0f, 38.76f);
    }
  }

  float scale() {
    switch (pick(4)) {
      case 0: return smallest_scale;
      case 1: return largest_scale;
      case 2: return 1.0f;
      default: return static_cast<float>(400 + pick(100)) / static_cast<float>(400 + pick(100));
    }
  }

  // A coordinate along an axis of `size` cells: anywhere, near an edge, exactly on one, or far out.
  float coordinate(int size) {
    const float last = static_cast<float>(size - 1);
    switch (pick(6)) {
      case 0: return uniform(-45.0f, last + 50.0f);
      case 1: return uniform(-3.0f, 3.0f);
      case 2: return last + uniform(-3.0f, 3.0f);
      case 3: return static_cast<float>(pick(size + 80) - 40) + (pick(2) ? 0.5f : 0.0f);
      case 4: return pick(2) ? uniform(-70.0f, -35.0f) : last + uniform(35.0f, 70.0f);  // wholly off
      default: return pick(2) ? 0.0f : last;
    }
  }

  void place(int i) {
    blobs.radius[i] = radius();
    blobs.x_scale[i] = scale();
    blobs.y_scale[i] = scale();
    blobs.x[i] = coordinate(field_width);
    blobs.y[i] = coordinate(field_height);
  }

  std::mt19937 random_;
};

std::array<FalloffTable, 8> falloff_tables() {
  std::array<FalloffTable, 8> tables;
  for (int screen = 0; screen < 8; ++screen) build_falloff_table(screen, tables[screen]);
  return tables;
}

// Both forms start from a buffer full of stale values, so a cell the fast form forgets to clear
// shows up as a difference. Each test keeps one scratch for all its passes, as the main routine does.
Accum accumulate_with(AccumulatePath path, const FalloffTable& falloff, int screen, std::int16_t frame,
                      AccumulateScratch& scratch) {
  Accum accum;
  accum.fill(0xBEEF);
  accumulate_blobs_by(path, accum.data(), falloff, screen, frame, scratch);
  return accum;
}

std::unique_ptr<AccumulateScratch> make_scratch() { return std::make_unique<AccumulateScratch>(); }

Accum accumulate_plain(const FalloffTable& falloff, int screen, std::int16_t frame) {
  Accum accum;
  accum.fill(0x1234);
  plain::accumulate_blobs_plain(accum.data(), falloff, screen, frame);
  return accum;
}

int first_difference(const Accum& a, const Accum& b) {
  const auto at = std::mismatch(a.begin(), a.end(), b.begin());
  return at.first == a.end() ? -1 : static_cast<int>(at.first - a.begin());
}

TEST(FastAccumulation, MatchesThePlainFormOnRandomTablesOnEveryScreen) {
  const auto tables = falloff_tables();
  BlobTables random_tables(20240611);
  std::mt19937 frames(7);
  const auto scratch = make_scratch();
  for (int table = 0; table < 3000; ++table) {
    random_tables.fill();
    const int screen = table % 8;
    const auto frame = static_cast<std::int16_t>(std::uniform_int_distribution<int>(-32768, 32767)(frames));
    const Accum plain = accumulate_plain(tables[screen], screen, frame);
    for (const auto path : {AccumulatePath::fastest, AccumulatePath::portable}) {
      const Accum fast = accumulate_with(path, tables[screen], screen, frame, *scratch);
      const int cell = first_difference(fast, plain);
      ASSERT_EQ(cell, -1) << "table " << table << " screen " << screen << " frame " << frame << " path "
                          << static_cast<int>(path) << " cell (" << cell % field_width << ", "
                          << cell / field_width << ")";
    }
  }
}

// One large blob swept across every corner and edge, including the last cells of the buffer,
// where a group of cells worked on together would run past its end.
TEST(FastAccumulation, MatchesThePlainFormForABlobSweptOverTheEdges) {
  const auto tables = falloff_tables();
  const auto scratch = make_scratch();
  test::park_blobs();
  const float xs[] = {-30.0f, -0.5f, 0.0f, 0.25f, 3.0f, 78.6f, 150.0f, 154.5f, 157.0f, 157.75f, 185.0f};
  const float ys[] = {-30.0f, -0.5f, 0.0f, 2.5f, 48.3f, 94.0f, 96.5f, 97.0f, 97.5f, 125.0f};
  for (const float radius : {5.0f, 18.86f, 38.76f}) {
    for (const float x_scale : {smallest_scale, 1.0f, largest_scale}) {
      for (const float x : xs) {
        for (const float y : ys) {
          blobs.radius[1] = radius;
          blobs.x[1] = x;
          blobs.y[1] = y;
          blobs.x_scale[1] = x_scale;
          blobs.y_scale[1] = smallest_scale;
          for (const int screen : {0, 6}) {
            const Accum plain = accumulate_plain(tables[screen], screen, 0);
            for (const auto path : {AccumulatePath::fastest, AccumulatePath::portable}) {
              ASSERT_EQ(first_difference(accumulate_with(path, tables[screen], screen, 0, *scratch), plain), -1)
                  << "radius " << radius << " x-scale " << x_scale << " centre (" << x << ", " << y << ")";
            }
          }
        }
      }
    }
  }
}

// Boxes of every width up to the widest the blob table can make (69 cells, from the largest
// enlarged radius at the smallest x-scale), and wider ones from radii the blob table never makes,
// which the fast path hands to the one-cell-at-a-time form. Several at once, on the edges too, with
// the plain profile and with a table.
TEST(FastAccumulation, MatchesThePlainFormForBoxesOfEveryWidth) {
  const auto tables = falloff_tables();
  const auto scratch = make_scratch();
  const float radii[] = {36.0f, 38.76f, 39.5f, 40.2f, 41.0f, 45.0f, 60.0f, 90.0f};
  const float xs[] = {-20.0f, 0.0f, 40.5f, 78.6f, 120.25f, 157.0f, 170.0f};
  const float ys[] = {-10.0f, 0.0f, 30.5f, 48.3f, 97.0f, 104.0f};
  for (const float radius : radii) {
    for (const float y : ys) {
      test::park_blobs();
      for (int n = 0; n < 7; ++n) {
        test::place_blob(n + 1, radius, xs[n], y, smallest_scale, n % 2 ? 1.0f : smallest_scale);
        test::place_blob(n + 8, radius * 0.5f, xs[6 - n], y + 20.0f, smallest_scale + 0.01f * static_cast<float>(n));
      }
      for (const int screen : {0, 2, 4}) {
        const Accum plain = accumulate_plain(tables[screen], screen, 0);
        for (const auto path : {AccumulatePath::fastest, AccumulatePath::portable}) {
          ASSERT_EQ(first_difference(accumulate_with(path, tables[screen], screen, 0, *scratch), plain), -1)
              << "radius " << radius << " row " << y << " screen " << screen << " path " << static_cast<int>(path);
        }
      }
    }
  }
}

// The fast path works the plain profile out without reading the table, after checking that the
// table holds exactly that profile. Only the tables of screens 0 and 1 do; a table that differs in
// a single entry must be read instead, and the result still match.
TEST(FastAccumulation, RecognisesOnlyTheExactPlainProfile) {
  if (!has_avx2()) GTEST_SKIP() << "no fast path on this processor";
  const auto tables = falloff_tables();
  const auto scratch = make_scratch();
  for (int screen = 0; screen < 8; ++screen) EXPECT_EQ(is_plain_profile(tables[screen]), screen < 2) << screen;

  BlobTables random_tables(77);
  for (const int entry : {0, 1, 499, 950, 999}) {
    FalloffTable doctored = tables[0];
    doctored[entry] = static_cast<std::int16_t>(doctored[entry] + 1);
    EXPECT_FALSE(is_plain_profile(doctored)) << entry;
    // Entries past 999 are never read, so changing one leaves the profile plain.
    FalloffTable beyond = tables[0];
    beyond[1000 + entry % 50] = 2047;
    EXPECT_TRUE(is_plain_profile(beyond)) << entry;
    for (int n = 0; n < 20; ++n) {
      random_tables.fill();
      for (const FalloffTable* table : {&doctored, &beyond}) {
        ASSERT_EQ(first_difference(accumulate_with(AccumulatePath::fastest, *table, 0, 0, *scratch),
                                   accumulate_plain(*table, 0, 0)),
                  -1)
            << "entry " << entry << " table " << n;
      }
    }
  }
}

// The per-blob values, worked out four blobs at a time on the fast path, are the same as one at a
// time, field for field, including which blobs are left out for a strength of 0.
TEST(FastAccumulation, PreparesTheSameBlobValuesFourAtATime) {
#if defined(WJ_ACCUMULATE_AVX2)
  if (!has_avx2()) GTEST_SKIP() << "no fast path on this processor";
  BlobTables random_tables(4242);
  std::mt19937 frames(3);
  for (int table = 0; table < 400; ++table) {
    random_tables.fill();
    const int screen = table % 8;
    const auto frame = static_cast<std::int16_t>(std::uniform_int_distribution<int>(-32768, 32767)(frames));
    std::array<BlobDraw, blob_count> one{};
    const int n = prepare_blob_draws(screen, frame, one.data());
    DrawTable four;
    prepare_draw_table(screen, frame, four);
    ASSERT_EQ(four.count, drawn_blob_count(screen));
    std::vector<BlobDraw> added;
    for (int b = 0; b < four.count; ++b) {
      if (four.strength[static_cast<std::size_t>(b)] > 0) added.push_back(four.draw(b));
    }
    ASSERT_EQ(static_cast<int>(added.size()), n) << "table " << table;
    const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    for (int b = 0; b < n; ++b) {
      const BlobDraw& p = one[static_cast<std::size_t>(b)];
      const BlobDraw& q = added[static_cast<std::size_t>(b)];
      ASSERT_TRUE(p.x0 == q.x0 && p.y0 == q.y0 && p.rows == q.rows && p.width == q.width &&
                  p.strength == q.strength && bits(p.dx_start) == bits(q.dx_start) &&
                  bits(p.dy_start) == bits(q.dy_start) && bits(p.k) == bits(q.k) &&
                  bits(p.x_scale) == bits(q.x_scale) && bits(p.y_scale) == bits(q.y_scale))
          << "table " << table << " draw " << b;
    }
  }
#else
  GTEST_SKIP() << "no fast path on this processor";
#endif
}

// Blobs of radius 10 (k = 20) and 5 (k = 80) with scales 1 on whole cells: every table position is
// a whole number, which sends every row to the exact form, so this holds that form to the plain
// one. Half and quarter cells put many positions on whole numbers too.
TEST(FastAccumulation, MatchesThePlainFormWherePositionsAreWholeNumbers) {
  const auto tables = falloff_tables();
  const auto scratch = make_scratch();
  for (const float offset : {0.0f, 0.5f, 0.25f}) {
    for (int i = 1; i <= blob_count; ++i) {
      blobs.radius[i] = i % 2 ? 10.0f : 5.0f;  // k = 20 and k = 80
      blobs.x_scale[i] = blobs.y_scale[i] = 1.0f;
      blobs.x[i] = static_cast<float>((i * 37) % (field_width + 20) - 10) + offset;
      blobs.y[i] = static_cast<float>((i * 53) % (field_height + 20) - 10) + offset;
    }
    for (const int screen : {0, 1, 2, 4}) {
      for (const std::int16_t frame : {std::int16_t{0}, std::int16_t{12345}}) {
        ASSERT_EQ(first_difference(accumulate_with(AccumulatePath::fastest, tables[screen], screen, frame, *scratch),
                                   accumulate_plain(tables[screen], screen, frame)),
                  -1)
            << "offset " << offset << " screen " << screen << " frame " << frame;
      }
    }
  }
}

using Memory = std::array<std::uint8_t, 65536>;

// The whole display memory after presenting, from a patterned start, so that a write outside the
// presented 316 x 194 pixels shows up too.
template <typename Present>
Memory picture_after(Present present) {
  for (std::size_t i = 0; i < the_display.memory.size(); ++i) the_display.memory[i] = static_cast<std::uint8_t>(i * 7 + 3);
  present();
  return the_display.memory;
}

// Random accum buffers of several kinds: the full 16-bit range, values around the saturation
// boundary, and sparse fields with the special values at random cells.
Accum random_accum(std::mt19937& random, int kind) {
  Accum accum;
  std::uniform_int_distribution<int> any(0, 65535), near(0, 1100), cell(0, accum_cells - 1);
  const std::uint16_t special[] = {0, 1, 254, 255, 256, 257, 511, 512, 1022, 1023, 1024, 34580, 65535};
  switch (kind) {
    case 0:
      for (auto& v : accum) v = static_cast<std::uint16_t>(any(random));
      break;
    case 1:
      for (auto& v : accum) v = static_cast<std::uint16_t>(near(random));
      break;
    default:
      accum.fill(0);
      for (int n = 0; n < 400; ++n) {
        accum[static_cast<std::size_t>(cell(random))] = special[static_cast<std::size_t>(random() % std::size(special))];
      }
  }
  return accum;
}

// The picture worked out pixel by pixel from each pixel's own position, with no running values: pixel
// (px, py) shows cell (px / 2, py / 2), averaged with the cell to its left when px is even (0 left
// of column 0) and with the cells below when py is odd, then saturated.
Memory picture_from_pixel_positions(const Accum& accum, const SaturationTable& saturation) {
  Memory memory = picture_after([] {});
  const auto cell = [&accum](int x, int y) -> std::uint32_t {
    return x < 0 ? 0 : accum[static_cast<std::size_t>(y * field_width + x)];
  };
  for (int py = 0; py < 2 * (field_height - 1); ++py) {
    for (int px = 0; px < 2 * field_width; ++px) {
      const int x = px / 2, y = py / 2;
      const bool with_left = px % 2 == 0, with_below = py % 2 == 1;
      std::uint32_t sum = cell(x, y) + (with_left ? cell(x - 1, y) : 0);
      if (with_below) sum += cell(x, y + 1) + (with_left ? cell(x - 1, y + 1) : 0);
      const std::uint32_t value = sum / ((with_left ? 2 : 1) * (with_below ? 2 : 1));
      memory[static_cast<std::size_t>(py * picture_width + px)] =
          static_cast<std::uint8_t>(value | saturation[(value >> 8) & 0xFF]);
    }
  }
  return memory;
}

std::ptrdiff_t first_difference(const Memory& a, const Memory& b) {
  const auto at = std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin();
  return at == static_cast<std::ptrdiff_t>(a.size()) ? -1 : at;
}

TEST(FastPresentation, MatchesThePlainFormOnRandomAccumBuffers) {
  SaturationTable saturation;
  build_saturation_table(saturation);
  std::mt19937 random(99);
  for (int n = 0; n < 600; ++n) {
    const Accum accum = random_accum(random, n % 3);
    const Memory plain = picture_after([&] { plain::present_frame_plain(accum.data(), saturation); });
    for (const auto path : {PresentPath::fastest, PresentPath::sixteen_cells}) {
      const Memory fast = picture_after([&] { present_frame_by(path, accum.data(), saturation); });
      const auto at = std::mismatch(fast.begin(), fast.end(), plain.begin()).first - fast.begin();
      ASSERT_EQ(at, static_cast<std::ptrdiff_t>(fast.size()))
          << "buffer " << n << " path " << static_cast<int>(path) << " pixel (" << at % 320 << ", " << at / 320 << ")";
    }
  }
}

// The pixel-by-pixel path, with the usual table and with random ones.
TEST(FastPresentation, PixelByPixelPathMatchesThePictureWorkedOutPerPixel) {
  std::mt19937 random(31);
  SaturationTable usual;
  build_saturation_table(usual);
  for (int n = 0; n < 60; ++n) {
    SaturationTable saturation = usual;
    if (n % 2) {
      for (auto& entry : saturation) entry = static_cast<std::uint8_t>(random());
    }
    const Accum accum = random_accum(random, n % 3);
    const Memory expected = picture_from_pixel_positions(accum, saturation);
    const Memory shown = picture_after([&] { present_frame_by(PresentPath::pixel_by_pixel, accum.data(), saturation); });
    const auto at = first_difference(shown, expected);
    ASSERT_EQ(at, -1) << "buffer " << n << " pixel (" << at % picture_width << ", " << at / picture_width << ")";
  }
}

// A table other than the usual one is still honoured through present_frame, which then cannot
// saturate by a clamp; held to the picture worked out per pixel, not to the plain form it is written as.
TEST(FastPresentation, HonoursAnUnusualSaturationTable) {
  SaturationTable saturation;
  std::mt19937 random(5);
  for (auto& entry : saturation) entry = static_cast<std::uint8_t>(random());
  for (int n = 0; n < 3; ++n) {
    const Accum accum = random_accum(random, n);
    const Memory expected = picture_from_pixel_positions(accum, saturation);
    const Memory shown = picture_after([&] { present_frame(accum.data(), saturation); });
    const auto at = first_difference(shown, expected);
    ASSERT_EQ(at, -1) << "buffer kind " << n << " pixel (" << at % picture_width << ", " << at / picture_width << ")";
  }
}

}  // namespace
}  // namespace wj
