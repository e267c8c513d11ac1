// The rectangles a frame's written blocks become: every written block inside one, few of them,
// neighbours and bands joined, nothing past the picture's width.
#include "display/desktop/written_area.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace wj {
namespace {

// Pixels across one block, so block b starts at x = 16 * b in the expected rectangles.
constexpr int block = 16;

struct Rows {
  int y, count;
  std::vector<int> blocks;  // the blocks written; empty: whole rows
};

// Feeds one frame through a fresh WrittenArea in the order it needs: start, rows from the top
// down, finish, and only then the rectangles.
std::vector<Rect> area_of(int width, const std::vector<Rows>& frame) {
  WrittenArea area;
  area.start(width, block);
  for (const Rows& rows : frame) {
    // One bit for each block, in 64-bit words, with room for a last block cut short. At width 1030
    // there are 64 full blocks and a partial one, number 64; (64 + 64) / 64 gives two words, and
    // its bit is bit 0 of the second.
    std::vector<std::uint64_t> mask((static_cast<std::size_t>(width) / block + 64) / 64, 0);
    for (int b : rows.blocks) mask[static_cast<std::size_t>(b) / 64] |= std::uint64_t{1} << (b % 64);
    // A null mask means the rows were written across their full width, so an empty list here
    // cannot stand for rows with no block written.
    area.add_rows(rows.y, rows.count, rows.blocks.empty() ? nullptr : mask.data());
  }
  area.finish();
  return area.rects();
}

TEST(WrittenArea, BlocksBecomeFewRectangles) {
  const int bridge = static_cast<int>(WrittenArea::bridge_blocks);
  const int band = WrittenArea::band_rows;
  // Blocks 1 and 1 + bridge have bridge - 1 unwritten blocks between them and join; one block
  // further apart they stay two rectangles. The last case has a gap of exactly bridge blocks as
  // well, but with ten written blocks on either side the single box costs little more, so one
  // rectangle is expected. At width 100, block 6 starts at 96 and is cut to 4 pixels.
  const struct {
    const char* what;
    int width;
    std::vector<Rows> frame;
    std::vector<Rect> rects;
  } cases[] = {
      {"nothing written", 320, {}, {}},
      {"whole rows, all of them", 320, {{0, 3, {}}, {3, 2, {}}}, {{0, 0, 320, 5}}},
      {"one block", 320, {{5, 2, {3}}}, {{48, 5, 16, 2}}},
      {"a gap shorter than the bridge is joined", 640, {{0, 1, {1, 1 + bridge}}}, {{16, 0, 16 * (bridge + 1), 1}}},
      {"a gap as long as the bridge is not",
       640,
       {{0, 1, {1, 2 + bridge}}},
       {{16, 0, 16, 1}, {16 * (2 + bridge), 0, 16, 1}}},
      {"the last block stops at the width", 100, {{0, 1, {6}}}, {{96, 0, 4, 1}}},
      {"rows of one band joined across", 320, {{0, 2, {1}}, {2, 2, {4}}}, {{16, 0, 64, 4}}},
      {"skipped rows start anew", 320, {{0, 2, {1}}, {10, 2, {1}}}, {{16, 0, 16, 2}, {16, 10, 16, 2}}},
      {"the same columns in the next band extend the rectangle",
       320,
       {{0, band, {2}}, {band, band, {2}}, {2 * band, 1, {2}}},
       {{32, 0, 16, 2 * band + 1}}},
      {"other columns in the next band are their own",
       320,
       {{0, band, {2}}, {band, 1, {9}}},
       {{32, 0, 16, band}, {144, band, 16, 1}}},
      {"beside a rectangle that goes on, one that ends",
       640,
       {{0, band, {1, 20}}, {band, band, {20}}, {2 * band, 1, {20}}},
       {{16, 0, 16, band}, {320, 0, 16, 2 * band + 1}}},
      {"rectangles that save little become the box that holds them",
       640,
       {{0, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 + bridge, 11 + bridge, 12 + bridge, 13 + bridge, 14 + bridge,
                15 + bridge, 16 + bridge, 17 + bridge, 18 + bridge, 19 + bridge}}},
       {{0, 0, 16 * (20 + bridge), 1}}},
  };
  // The vectors are compared whole, so the order of the rectangles counts as well as their number
  // and sizes.
  for (const auto& c : cases) EXPECT_EQ(area_of(c.width, c.frame), c.rects) << c.what;
}

}  // namespace
}  // namespace wj
