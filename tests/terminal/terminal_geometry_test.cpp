/*
 * Checks how the shape of a character cell is found and how a 4:3 picture is placed in the
 * terminal with it. Tables with worked sizes cover cell_shape_of, fit_picture and fit_sixel_area
 * one by one. check_geometry then runs the shape into fit_geometry, as a pair, and tests rules
 * that hold for any size instead of fixed results. The last test calls it over edge values and
 * random sizes.
 */
#include "display/terminal/terminal_geometry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace wj {
namespace {

// Goes into the failure messages of check_geometry, which sets no trace of its own.
std::string describe(const TerminalSize& size) {
  return std::to_string(size.columns) + "x" + std::to_string(size.rows) + " cells, " + std::to_string(size.pixel_width) +
         "x" + std::to_string(size.pixel_height) + " pixels";
}

TEST(CellShape, FromTheKernelElseTheAnswersElseUnknown) {
  TerminalAnswers cell_answer;
  cell_answer.cell_width = 9;
  cell_answer.cell_height = 19;
  TerminalAnswers area_answer;
  area_answer.pixel_width = 800;
  area_answer.pixel_height = 480;
  // Cells are whole pixels, rounded down: 952 / 80 gives 11 and 778 / 24 gives 32, and the
  // kernel's figures win over the answers. A side that comes to 0, such as 40 pixels over 80
  // columns, leaves the whole shape unknown.
  struct Case {
    const char* name;
    TerminalSize size;
    TerminalAnswers answers;
    CellShape expected;
  } cases[] = {
      {"kernel", {80, 24, 952, 778}, cell_answer, {11, 32}},
      {"cell answer where the kernel says 0", {80, 24, 0, 0}, cell_answer, {9, 19}},
      {"text area over the cells", {80, 24, 0, 0}, area_answer, {10, 20}},
      {"a kernel field of 0", {80, 24, 952, 0}, {}, {}},
      {"fewer pixels than cells", {80, 24, 40, 12}, {}, {}},
      {"nothing told", {80, 24, 0, 0}, {}, {}},
      {"no cells", {0, 0, 952, 778}, area_answer, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CellShape shape = cell_shape_of(c.size, c.answers);
    EXPECT_EQ(shape.width, c.expected.width);
    EXPECT_EQ(shape.height, c.expected.height);
  }
}

TEST(FitPicture, KeepsFourToThreeInTheCellsRealShape) {
  // With cells of 10 by 20, 24 rows are 480 pixels high, so the width is 640 pixels or 64 columns.
  // In the 11 by 32 case the width limits: 160 columns allow 1320 pixels of height, 41 whole rows,
  // and those rows then need only 159 columns.
  struct Case {
    int columns, rows, cell_width, cell_height;
    int picture_columns, picture_rows;
  } cases[] = {
      {80, 24, 10, 20, 64, 24},    // the usual 1:2
      {80, 24, 12, 20, 53, 24},    // wider cells: fewer columns
      {80, 24, 8, 20, 80, 24},     // narrower: the columns limit
      {160, 50, 11, 32, 159, 41},  // much taller than wide: rows limited by the width
      {400, 200, 1, 1, 133, 100},  // square cells: one half cell per pixel row at most
      {400, 200, 1, 4, 320, 60},   // tall cells: the widest picture, 4:3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows) + " of " + std::to_string(c.cell_width) + "x" +
                 std::to_string(c.cell_height));
    const Layout layout = fit_picture(c.columns, c.rows, c.cell_width, c.cell_height);
    EXPECT_EQ(layout.picture_columns, c.picture_columns);
    EXPECT_EQ(layout.picture_rows, c.picture_rows);
  }
}

TEST(FitSixelArea, IsTheLargestFourToThreeAboveTheLastRow) {
  // For 80 by 24 cells of 10 by 20, the 23 free rows give 460 pixels, cut to 456 to make whole
  // bands of six; the width is then 608. Half the spare width is 96 pixels, which rounds down to
  // column 9.
  struct Case {
    int columns, rows, cell_width, cell_height;
    int left, top, width, height;
  } cases[] = {
      {80, 24, 10, 20, 9, 0, 608, 456},  // 23 rows of room
      {160, 50, 8, 16, 15, 0, 1040, 780},
      {100, 20, 10, 20, 24, 0, 504, 378},
      {40, 40, 10, 20, 0, 12, 400, 300},  // tall: centred on whole rows
      // A pixel size no screen has: the image stops at the largest that repeats the picture's pixels.
      {80, 24, 819, 2730, 38, 11, 3200, 2400},
      {65535, 65535, 65535, 65535, 32767, 32766, 3200, 2400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    const SixelArea area = fit_sixel_area(c.columns, c.rows, {c.cell_width, c.cell_height});
    EXPECT_EQ(area.left, c.left);
    EXPECT_EQ(area.top, c.top);
    EXPECT_EQ(area.width, c.width);
    EXPECT_EQ(area.height, c.height);
  }
  // Nothing fits without a known cell shape, nor in a single row, since the last row is kept free.
  EXPECT_FALSE(fit_sixel_area(80, 24, {}).fits());
  EXPECT_FALSE(fit_sixel_area(80, 1, {10, 20}).fits());
}

// Every layout of one terminal size, checked against what a person would see: inside the
// terminal, 4:3 within the rounding to whole cells or bands, bounded whatever the size.
void check_geometry(const TerminalSize& size, const TerminalAnswers& answers) {
  const CellShape cell = cell_shape_of(size, answers);
  const TerminalGeometry g = fit_geometry(size, cell);
  // An unknown shape counts as 1 by 2. The type is long long because 65535 cells of 65535 pixels
  // overflow an int.
  const long long cw = cell.known() ? cell.width : 1, ch = cell.known() ? cell.height : 2;
  const Layout& cells = g.cells;
  // The ratio is checked without division: 53 by 24 cells of 12 by 20 give 1908 against 1920, and
  // twice the difference, 24, is within 3 * 12.
  if (cells.fits()) {
    ASSERT_LE(cells.left + cells.picture_columns, size.columns) << describe(size);
    ASSERT_LE(cells.top + cells.picture_rows, size.rows) << describe(size);
    ASSERT_LE(cells.picture_columns, largest_picture_columns) << describe(size);
    ASSERT_LE(cells.picture_rows, largest_picture_rows) << describe(size);
    // 3 * width : 4 * height in pixels, within half a cell's width.
    ASSERT_LE(std::llabs(3 * cells.picture_columns * cw - 4 * cells.picture_rows * ch) * 2, 3 * cw) << describe(size);
  }
  const SixelArea& sixel = g.sixel;
  if (sixel.fits()) {
    ASSERT_TRUE(cell.known());
    ASSERT_LE(sixel.width, largest_sixel_width) << describe(size);
    ASSERT_LE(sixel.height, largest_sixel_height) << describe(size);
    // A sixel band is six pixels high, so the image ends on a whole band.
    ASSERT_EQ(sixel.height % 6, 0) << describe(size);
    // A difference of 3 here is one pixel of width.
    ASSERT_LE(std::abs(sixel.width * 3 - sixel.height * 4), 3) << describe(size);
    // Left and top are in cells but width and height in pixels, hence the products with the cell
    // size.
    ASSERT_LE(sixel.left * cw + sixel.width, size.columns * cw) << describe(size);
    ASSERT_LE(sixel.top * ch + sixel.height, (size.rows - 1) * ch) << describe(size);
  }
  const CellRect& image = g.image;
  if (image.fits()) {
    ASSERT_LE(image.left + image.columns, size.columns) << describe(size);
    // Unlike the cells layout, which may use each row, this one leaves the last row free.
    ASSERT_LE(image.top + image.rows, size.rows - 1) << describe(size);
    ASSERT_LE(std::llabs(3 * image.columns * cw - 4 * image.rows * ch) * 2, 3 * cw) << describe(size);
  }
}

TEST(TerminalGeometry, HoldsOverTheWhole16BitRange) {
  // Values on both sides of likely limits: 46340 squared still fits a signed 32-bit int, 46341
  // squared does not. Four nested loops over 29 values make 707281 sizes.
  const std::vector<int> edges = {0, 1, 2, 3, 5, 6, 7, 15, 16, 17, 23, 24, 80, 100, 101, 255, 256, 319, 320, 321,
                                  1000, 4095, 4096, 32767, 32768, 46340, 46341, 65534, 65535};
  TerminalAnswers none;
  for (int columns : edges) {
    for (int rows : edges) {
      for (int width : edges) {
        for (int height : edges) {
          check_geometry({columns, rows, width, height}, none);
          // An ASSERT in check_geometry only returns from that function, so the loops must stop
          // themselves or one fault would be reported for size after size.
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
    }
  }
  // The fixed seed repeats the same sizes on each run with the same library, so a failure can be
  // reproduced.
  std::mt19937 random(26);
  std::uniform_int_distribution<int> any(0, 65535);
  for (int i = 0; i < 200000; ++i) {
    TerminalAnswers answers;
    // Zero about two times in three, so that the text area's answer is often the one left to use.
    answers.cell_width = any(random) % 3 == 0 ? any(random) : 0;
    answers.cell_height = any(random);
    answers.pixel_width = any(random);
    answers.pixel_height = any(random);
    const bool kernel_tells = any(random) % 2 == 0;
    // Braces evaluate their parts from left to right, which keeps the order of the random draws
    // fixed.
    check_geometry({any(random), any(random), kernel_tells ? any(random) : 0, kernel_tells ? any(random) : 0}, answers);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace wj
