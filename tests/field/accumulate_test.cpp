/*
 * Places a few blobs, accumulates them into a 16-bit buffer and compares cells, rows and columns
 * with exact numbers. Before each test the fixture parks the blobs and builds the falloff table of
 * screen 0; the test then places its own blobs, calls run() and reads the buffer. Blobs stay
 * placed until they are parked again, so a second run() draws the earlier ones too.
 */
#include "field/accumulate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "field/blobs.h"
#include "field/sizes.h"
#include "support/parked_blobs.h"

namespace wj {
namespace {

using test::park_blobs;
using test::place_blob;

class Accumulate : public ::testing::Test {
 protected:
  void SetUp() override {
    park_blobs();
    build_falloff_table(0, falloff);
  }
  // The screen given here does not rebuild the falloff table, so a test that needs another profile
  // builds it first. The fill makes a cell that is never overwritten show up as 48879.
  void run(int screen = 0, std::int16_t frame = 0) {
    std::fill(accum.begin(), accum.end(), 0xBEEF);
    accumulate_blobs(accum.data(), falloff, screen, frame, scratch);
  }
  int cell(int x, int y) const { return accum[y * field_width + x]; }
  std::vector<int> row(int y, int x0, int x1) const {
    std::vector<int> cells;
    for (int x = x0; x <= x1; ++x) cells.push_back(cell(x, y));
    return cells;
  }
  std::vector<int> column(int x, int y0, int y1) const {
    std::vector<int> cells;
    for (int y = y0; y <= y1; ++y) cells.push_back(cell(x, y));
    return cells;
  }
  int non_zero() const { return static_cast<int>(std::count_if(accum.begin(), accum.end(), [](int v) { return v; })); }

  FalloffTable falloff;
  AccumulateScratch scratch;
  std::vector<std::uint16_t> accum = std::vector<std::uint16_t>(accum_cells);
};

TEST_F(Accumulate, RoundBlobAtAWholeCell) {
  place_blob(1, 10, 50, 40);
  run();
  const std::vector<int> profile = {0, 38, 123, 228, 332, 418, 474, 494, 474, 418, 332, 228, 123, 38, 0};
  EXPECT_EQ(row(40, 43, 57), profile);
  EXPECT_EQ(column(50, 33, 47), profile);
  // 149 whole cells lie within distance 7 of the centre; the four at exactly 7 hold 0, as the
  // profile's ends show, which leaves 145.
  EXPECT_EQ(non_zero(), 145) << "the clear also wipes what was there";
  EXPECT_EQ(cell(42, 40), 0);
}

TEST_F(Accumulate, StretchedBlobShowsTheRunningSumOfDy) {
  place_blob(1, 10, 50, 40, 1.25f, 0.8f);
  run();
  EXPECT_EQ(row(40, 45, 55), (std::vector<int>{23, 123, 255, 378, 463, 494, 463, 378, 255, 123, 23}));
  // Row 35 holds 229 but its mirror, row 45, holds 228: dy is reached by adding steps, so rounding
  // differs on the two sides and the list must not be made symmetric.
  EXPECT_EQ(column(50, 32, 48), (std::vector<int>{15, 68, 143, 229, 312, 386, 444, 482, 494, 482, 444, 386, 312,
                                                  228, 143, 68, 15}));
}

TEST_F(Accumulate, BlobBetweenCells) {
  place_blob(1, 10, 50.5f, 40.5f);
  run();
  EXPECT_EQ(row(40, 44, 57), (std::vector<int>{10, 75, 171, 277, 373, 445, 484, 484, 445, 373, 277, 171, 75, 10}));
  EXPECT_EQ(cell(43, 40), 0);
  EXPECT_EQ(cell(58, 40), 0);
}

TEST_F(Accumulate, BoxIsCutAtTheLeftEdge) {
  place_blob(1, 10, 2, 40);
  run();
  EXPECT_EQ(row(40, 0, 9), (std::vector<int>{418, 474, 494, 474, 418, 332, 228, 123, 38, 0}));
}

TEST_F(Accumulate, BlobsWhollyOffTheGridAddNothing) {
  place_blob(1, 5, 50, -12);
  place_blob(2, 5, -18.7f, 40, 1.2475f, 1);
  place_blob(3, 38.76f, 200, 150, 0.8016f, 0.8016f);
  run();
  EXPECT_EQ(non_zero(), 0);
}

TEST_F(Accumulate, OverlapsAddUpToTheLargestCellValue) {
  place_blob(1, 10, 50, 40);
  place_blob(2, 10, 50, 40);
  run();
  EXPECT_EQ(cell(50, 40), 988);
  for (int i = 1; i <= blob_count; ++i) place_blob(i, 10, 50, 40);
  run();
  // 70 * 494 = 34580, so each blob's share is cut to a whole number before it is added; cutting
  // the sum once would give 34584. The total passes 32767, so the cells must stay unsigned.
  EXPECT_EQ(cell(50, 40), 34580);
}

TEST_F(Accumulate, ScreensFourToSevenDrawFourteenBlobs) {
  EXPECT_EQ(drawn_blob_count(0), 70);
  EXPECT_EQ(drawn_blob_count(3), 70);
  EXPECT_EQ(drawn_blob_count(4), 14);
  EXPECT_EQ(drawn_blob_count(7), 14);
  place_blob(14, 10, 50, 40);
  place_blob(15, 10, 100, 40);
  for (int screen = 4; screen < 8; ++screen) {
    build_falloff_table(screen, falloff);
    run(screen);
    EXPECT_EQ(cell(100, 40), 0) << screen;
    // On screen 4 the table's first entry is 0, so the centre cell would prove nothing; any
    // non-zero cell will do.
    EXPECT_GT(non_zero(), 0) << screen;
  }
}

TEST_F(Accumulate, PulsingStrengthFollowsTheSlotAndFrame) {
  // Screen 1, frame 0: the centre cell gains 2040 * strength / 128.
  const struct {
    int slot, strength;
  } pulses[] = {{1, 7}, {2, 1}, {3, 0}, {6, 15}, {7, 23}};
  for (const auto& pulse : pulses) {
    park_blobs();
    place_blob(pulse.slot, 10, 50, 40);
    run(1, 0);
    EXPECT_EQ(cell(50, 40), 2040 * pulse.strength / 128) << "slot " << pulse.slot;
    if (pulse.strength == 0) {
      EXPECT_EQ(non_zero(), 0);
    }
  }
  park_blobs();
  place_blob(3, 10, 50, 40);
  run(0, 0);
  EXPECT_EQ(cell(50, 40), 494) << "a steady screen draws every blob at 31";
}

TEST_F(Accumulate, PulsePhaseJumpsWhenTheFrameCounterWraps) {
  place_blob(1, 10, 50, 40);
  run(1, 32767);
  const int before = cell(50, 40);
  // An unsigned counter would go on from 32767 to 32768 and move the phase by only 0.05.
  run(1, -32768);
  const int after = cell(50, 40);
  // sin(100 + 1638.35) and sin(100 - 1638.4): about half a cycle apart.
  EXPECT_NE(before, after);
}

}  // namespace
}  // namespace wj
