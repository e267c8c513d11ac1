/*
 * Checks how present_frame turns 16-bit cells into picture pixels at twice the scale, capped at
 * 255. Cell (x, y) shows in full at pixel (2x + 1, 2y), and the pixels between cells average the
 * two or four around them. The fixture prepares display and table, a test sets cells, and show()
 * must run before pixels are read back.
 */
#include "output/present.h"

#include <gtest/gtest.h>

#include <vector>

#include "display/display.h"
#include "field/sizes.h"

namespace wj {
namespace {

class Present : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_display();
    set_graphics_mode();
    build_saturation_table(saturation);
  }
  void show() { present_frame(accum.data(), saturation); }
  void set_cell(int x, int y, std::uint16_t value) { accum[y * field_width + x] = value; }
  static int pixel(int x, int y) { return picture()[y * picture_width + x]; }
  // The 3 x 3 pixels of rows y0..y0+2 and columns x0..x0+2, row by row.
  static std::vector<int> block(int x0, int y0) {
    std::vector<int> pixels;
    for (int y = y0; y < y0 + 3; ++y)
      for (int x = x0; x < x0 + 3; ++x) pixels.push_back(pixel(x, y));
    return pixels;
  }
  static int lit_pixels() {
    int lit = 0;
    for (int i = 0; i < picture_size; ++i) lit += picture()[i] != 0;
    return lit;
  }

  SaturationTable saturation;
  // Zero at the start of each test, since GoogleTest builds a new fixture object for each.
  std::vector<std::uint16_t> accum = std::vector<std::uint16_t>(accum_cells);
};

TEST(SaturationTable, ZeroThenAll255) {
  SaturationTable table;
  table.fill(7);
  build_saturation_table(table);
  EXPECT_EQ(table[0], 0);
  for (int i = 1; i < 256; ++i) EXPECT_EQ(table[i], 255) << i;
}

TEST_F(Present, AllZeroCellsGiveABlackPicture) {
  // Stale 9s in the memory prove that show() writes the zeros itself.
  the_display.memory.fill(9);
  show();
  for (int y = 0; y < 194; ++y)
    for (int x = 0; x < 316; ++x) ASSERT_EQ(pixel(x, y), 0) << x << "," << y;
}

TEST_F(Present, LoneCellSpreadsIntoItsNeighboursAndSaturates) {
  const struct {
    std::uint16_t value;
    // Halves and quarters round down: 255 gives 127 beside the cell and 63 at the corners. 1000
    // gives 500 beside it, capped at 255, and 250 at the corners.
    std::vector<int> pixels;
  } cases[] = {
      {100, {25, 50, 25, 50, 100, 50, 25, 50, 25}},
      {255, {63, 127, 63, 127, 255, 127, 63, 127, 63}},
      {256, {64, 128, 64, 128, 255, 128, 64, 128, 64}},
      {1000, {250, 255, 250, 255, 255, 255, 250, 255, 250}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // Resets the display between cases; accum keeps its contents, but each case overwrites the
    // same cell.
    SetUp();
    set_cell(10, 5, c.value);
    show();
    EXPECT_EQ(block(20, 9), c.pixels);
    EXPECT_EQ(lit_pixels(), 9) << "nothing lit outside the 3 x 3 block";
  }
}

TEST_F(Present, LeftEdgeFadesAgainstMissingNeighbours) {
  set_cell(0, 0, 200);
  set_cell(0, 1, 100);
  show();
  // Column 0 averages cell 0 with nothing on its left, so 200 becomes 100. Row 1 lies between
  // cells 200 and 100, hence 150 in column 1.
  const int expected[4][3] = {{100, 200, 100}, {75, 150, 75}, {50, 100, 50}, {25, 50, 25}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(pixel(x, y), expected[y][x]) << x << "," << y;
}

TEST_F(Present, RightAndBottomEdgesAndTheUntouchedMargin) {
  the_display.memory.fill(0xAA);
  set_cell(157, 0, 200);
  set_cell(50, 97, 200);
  show();
  EXPECT_EQ(pixel(314, 0), 100);
  EXPECT_EQ(pixel(315, 0), 200);
  EXPECT_EQ(pixel(314, 1), 50);
  EXPECT_EQ(pixel(315, 1), 100);
  EXPECT_EQ(pixel(100, 193), 50);
  EXPECT_EQ(pixel(101, 193), 100);
  EXPECT_EQ(pixel(102, 193), 50);
  EXPECT_EQ(pixel(101, 192), 0) << "row 97 shows only as the row below row 96";
  for (int y = 0; y < picture_height; ++y)
    for (int x = 0; x < picture_width; ++x) {
      if (x >= 316 || y >= 194) {
        ASSERT_EQ(pixel(x, y), 0xAA) << x << "," << y;
      }
    }
}

TEST_F(Present, LargeSumsSaturateWithoutWrapping) {
  // The four cells sum to 80000, more than 16 bits hold, at pixel (62, 41).
  for (int y = 20; y < 22; ++y)
    for (int x = 30; x < 32; ++x) set_cell(x, y, 20000);
  show();
  for (int y = 39; y <= 43; ++y)
    for (int x = 60; x <= 64; ++x) EXPECT_EQ(pixel(x, y), 255) << x << "," << y;
}

}  // namespace
}  // namespace wj
