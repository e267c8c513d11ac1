/*
 * Checks two steps in turn: fit_picture turns a terminal size into a Layout, and render_cells
 * turns indexed pixels, a palette and that layout into a CellGrid. The fixture supplies a black
 * picture in which most tests paint a few pixels before rendering and reading cells back. Some
 * tests take the layout from fit_picture, others build one that fills the terminal so that the
 * scale is simple. Sizes too small for a picture go through the same two calls and yield a one-row
 * message or no cells.
 */
#include "display/terminal/cells.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <tuple>

namespace wj {
namespace {

TEST(FitPicture, KeepsFourToThreeAsLargeAsFitsAndCentred) {
  // A cell counts as twice as tall as wide, so 4:3 means 8 columns to 3 rows. For 160 x 50, 50 * 8
  // / 3 = 133.3 gives 133 columns and left = (160 - 133) / 2 = 13. For 100 x 40, 100 * 3 / 8 =
  // 37.5 gives 37 rows, whose width of 98.7 rounds to 99 columns.
  struct Case {
    int columns, rows;
    int picture_columns, picture_rows, left, top;
  } cases[] = {
      {160, 50, 133, 50, 13, 0},   // rows limit
      {80, 24, 64, 24, 8, 0},
      {100, 40, 99, 37, 0, 1},     // columns limit
      {40, 100, 40, 15, 0, 42},    // tall and narrow
      {16, 6, 16, 6, 0, 0},        // the smallest picture
      {300, 6, 16, 6, 142, 0},
      {267, 100, 267, 100, 0, 0},  // one half cell per pixel row: the largest picture
      {1000, 400, 267, 100, 366, 150},
  };
  for (const Case& c : cases) {
    const Layout layout = fit_picture(c.columns, c.rows);
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    EXPECT_TRUE(layout.fits());
    EXPECT_EQ(layout.picture_columns, c.picture_columns);
    EXPECT_EQ(layout.picture_rows, c.picture_rows);
    EXPECT_EQ(layout.left, c.left);
    EXPECT_EQ(layout.top, c.top);
  }
}

TEST(FitPicture, TooSmallATerminalHasNoPicture) {
  // Each size has fewer than 16 columns or fewer than 6 rows; plenty of room the other way, as in
  // 200 x 5, does not help.
  for (auto [columns, rows] : {std::pair{15, 40}, {16, 5}, {200, 5}, {0, 0}, {1, 1}}) {
    EXPECT_FALSE(fit_picture(columns, rows).fits()) << columns << "x" << rows;
  }
}

// What a person sees of a cell: glyph and colours.
std::tuple<char, TermColour, TermColour> look_of(const Cell& cell) { return {cell.text, cell.upper, cell.lower}; }
// A half-block cell carries 0 as its text, which tells it from the ' ' of Glyphs::spaces.
std::tuple<char, TermColour, TermColour> half_block(TermColour upper, TermColour lower) { return {0, upper, lower}; }

class RenderCells : public ::testing::Test {
 protected:
  void SetUp() override {
    // Index 0 is black, so pixels a test leaves unpainted add nothing to an average. Palette
    // components are 6-bit: 63 is the maximum and comes out as 255.
    picture_.fill(0);
    for (Colour& c : palette_) c = {0, 0, 0};
    palette_[1] = {63, 63, 63};
    palette_[2] = {63, 0, 0};
    palette_[3] = {0, 0, 63};
  }
  // A layout with the picture at the terminal's top-left, one cell per given picture size.
  static Layout whole_terminal(int columns, int rows) {
    // Goes round fit_picture and its 4:3 rule to get an exact scale: 320 x 100 cells give one half
    // cell per pixel.
    Layout layout;
    layout.columns = layout.picture_columns = columns;
    layout.rows = layout.picture_rows = rows;
    return layout;
  }
  // x must stay below picture_width and y below picture_height: pixels lie row by row, so a larger
  // x would land in the next row.
  void paint(int x, int y, std::uint8_t index) { picture_[static_cast<std::size_t>(y * picture_width + x)] = index; }

  std::array<std::uint8_t, picture_size> picture_{};
  Palette palette_{};
  CellGrid grid_;
};

TEST_F(RenderCells, UpperPixelIsTheForegroundLowerTheBackground) {
  paint(5, 0, 2);  // red above
  paint(5, 1, 3);  // blue below
  render_cells(picture_.data(), palette_, whole_terminal(320, 100), ColourDepth::direct, grid_);
  EXPECT_EQ(look_of(grid_.at(5, 0)), half_block(0xFF0000, 0x0000FF));
  EXPECT_EQ(look_of(grid_.at(4, 0)), half_block(0, 0));
}

TEST_F(RenderCells, EachHalfIsTheAverageOfTheBlockItCovers) {
  // 160 x 50 cells: each half cell covers 2 x 2 pixels. One white pixel of four in the top half.
  paint(0, 0, 1);
  // The bottom half of cell (1, 0) is half red, half blue.
  paint(2, 2, 2);
  // Cell (1, 0) covers pixel columns 2 and 3, and its lower half pixel rows 2 and 3.
  paint(3, 2, 2);
  paint(2, 3, 3);
  paint(3, 3, 3);
  render_cells(picture_.data(), palette_, whole_terminal(160, 50), ColourDepth::direct, grid_);
  EXPECT_EQ(grid_.at(0, 0).upper, 0x404040u);  // (255 + 2) / 4 = 64
  EXPECT_EQ(grid_.at(0, 0).lower, 0u);
  EXPECT_EQ(grid_.at(1, 0).lower, 0x800080u);  // (510 + 2) / 4 = 128
}

TEST_F(RenderCells, ColoursAreSeenThroughThePaletteAtTheChosenDepth) {
  paint(0, 0, 4);
  palette_[4] = {32, 16, 0};  // 6-bit components scaled to 8 bits: 130, 65, 0
  render_cells(picture_.data(), palette_, whole_terminal(320, 100), ColourDepth::direct, grid_);
  EXPECT_EQ(grid_.at(0, 0).upper, 0x824100u);
  // The same field now holds a palette index instead of 0xRRGGBB, so a grid can only be read
  // knowing the depth it was rendered at.
  render_cells(picture_.data(), palette_, whole_terminal(320, 100), ColourDepth::indexed256, grid_);
  EXPECT_EQ(grid_.at(0, 0).upper, nearest_xterm256({130, 65, 0}));
}

TEST_F(RenderCells, TheGridHoldsThePictureAtItsPlace) {
  for (int y = 0; y < picture_height; ++y) {
    for (int x = 0; x < picture_width; ++x) paint(x, y, 1);
  }
  const Layout layout = fit_picture(100, 40);  // 99 x 37 at (0, 1)
  // Cells are addressed from the picture's own corner, so the last one is (98, 36); the offset
  // within the terminal is in left and top.
  render_cells(picture_.data(), palette_, layout, ColourDepth::direct, grid_);
  EXPECT_EQ(grid_.left, 0);
  EXPECT_EQ(grid_.top, 1);
  ASSERT_EQ(grid_.columns, 99);
  ASSERT_EQ(grid_.rows, 37);
  EXPECT_EQ(look_of(grid_.at(0, 0)), half_block(0xFFFFFF, 0xFFFFFF));
  EXPECT_EQ(look_of(grid_.at(98, 36)), half_block(0xFFFFFF, 0xFFFFFF));
}

TEST_F(RenderCells, WithoutHalfBlocksACellIsASpaceInTheAverageOfBothHalves) {
  paint(5, 0, 2);  // red above
  paint(5, 1, 3);  // blue below
  render_cells(picture_.data(), palette_, whole_terminal(320, 100), ColourDepth::direct, grid_, Glyphs::spaces);
  // Red and blue each average to (255 + 0) / 2 = 127.5, rounded up to 128, or 0x80.
  EXPECT_EQ(look_of(grid_.at(5, 0)), std::make_tuple(' ', TermColour{0x800080}, TermColour{0x800080}));
  EXPECT_EQ(look_of(grid_.at(4, 0)), std::make_tuple(' ', TermColour{0}, TermColour{0}));
}

TEST_F(RenderCells, ATerminalLargerThanThePictureRepeatsPixels) {
  paint(319, 199, 1);
  // These cells make 400 x 300 half cells for 320 x 200 pixels, so a half cell can be smaller than
  // a pixel and must still take one. The last maps to x = 399 * 320 / 400 = 319 and y = 299 * 200
  // / 300 = 199.
  render_cells(picture_.data(), palette_, whole_terminal(400, 150), ColourDepth::direct, grid_);
  EXPECT_EQ(grid_.at(399, 149).lower, 0xFFFFFFu);
  EXPECT_EQ(grid_.at(0, 0).upper, 0u);
}

// The message row as a person reads it: the terminal's row through the grid's place.
std::string message_row(const CellGrid& grid, int columns) {
  // The grid must lie within the given columns, or the loop writes past the end of the string.
  std::string row(static_cast<std::size_t>(columns), ' ');
  for (int x = 0; x < grid.columns; ++x) row[static_cast<std::size_t>(grid.left + x)] = grid.at(x, 0).text;
  return row;
}

TEST_F(RenderCells, TooSmallATerminalShowsTheSizeNeededInWhatFits) {
  // The longest wording that fits is centred, with an odd spare column on the right: 23 characters
  // in 30 columns leave 7, so 3 before and 4 after.
  const struct {
    int columns, rows;
    const char* row;  // the middle row
  } cases[] = {
      {40, 5, "    terminal too small: needs 16 x 6    "},
      {30, 5, "   too small: needs 16 x 6    "},
      {15, 40, " needs 16 x 6  "},
      {12, 1, "needs 16 x 6"},
      {8, 1, " 16 x 6 "},
      {5, 1, "16x6 "},
      {4, 2, "16x6"},
      {3, 1, " ! "},
      {1, 1, "!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    render_cells(picture_.data(), palette_, fit_picture(c.columns, c.rows), ColourDepth::direct, grid_);
    ASSERT_EQ(grid_.rows, 1);
    EXPECT_EQ(grid_.top, c.rows / 2);
    EXPECT_EQ(message_row(grid_, c.columns), c.row);
  }
  // Without a column or a row even the "!" has no place. grid_ still holds the last message here,
  // so the check also shows that old cells are cleared.
  for (auto [columns, rows] : {std::pair{0, 0}, {0, 10}, {10, 0}}) {
    render_cells(picture_.data(), palette_, fit_picture(columns, rows), ColourDepth::direct, grid_);
    EXPECT_TRUE(grid_.cells.empty()) << columns << "x" << rows;
  }
}

TEST_F(RenderCells, AnySizeOfTerminalTakesAtMostTheLargestPicture) {
  const std::size_t largest = static_cast<std::size_t>(largest_picture_columns) * largest_picture_rows;
  const struct {
    int columns, rows;
    bool fits;
  } cases[] = {
      {0, 0, false},        {1, 1, false},    {16, 6, true},         {1, 65535, false},
      {65535, 1, false},    {46341, 46341, true}, {65535, 65535, true}, {65535, 6, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    const Layout layout = fit_picture(c.columns, c.rows);
    EXPECT_EQ(layout.fits(), c.fits);
    // Layouts without a picture are rendered too, so the message grid has to keep within the same
    // limits.
    EXPECT_NO_THROW(render_cells(picture_.data(), palette_, layout, ColourDepth::direct, grid_));
    EXPECT_LE(grid_.cells.size(), largest);
    EXPECT_LE(grid_.left + grid_.columns, c.columns);
    EXPECT_LE(grid_.top + grid_.rows, c.rows);
  }
  const Layout huge = fit_picture(65535, 65535);
  EXPECT_EQ(huge.picture_columns, 267);  // 4:3 in cells twice as tall as wide
  EXPECT_EQ(huge.picture_rows, largest_picture_rows);
  EXPECT_EQ(huge.left, (65535 - 267) / 2);
}

}  // namespace
}  // namespace wj
