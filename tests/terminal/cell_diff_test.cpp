#include "display/terminal/cell_diff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "field/accumulate.h"
#include "field/blobs.h"
#include "field/falloff.h"
#include "field/random.h"
#include "field/sizes.h"
#include "output/palette.h"
#include "output/present.h"
#include "support/field_run.h"

namespace wj {
namespace {

const std::string begin = "\x1B[?2026h";
const std::string end = "\x1B[?2026l";
const std::string upper_block = "\xE2\x96\x80";
const std::string lower_block = "\xE2\x96\x84";
const std::string full_block = "\xE2\x96\x88";

constexpr TermColour red = 0xFF0000, blue = 0x0000FF, green = 0x00FF00, grey = 0x808080;

// A half block in direct colours, chosen for exactly those colours.
Cell half(TermColour upper, TermColour lower) {
  return Cell{upper, lower, 0, colour_value(upper, ColourDepth::direct), colour_value(lower, ColourDepth::direct)};
}

// A 4 x 3 terminal that has just been cleared: blank cells, default colours, cursor unknown.
class CellDiff : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string cleared;
    wanted_.place(0, 0, 4, 3);
    append_clear_screen(wanted_, shown_, pen_, cleared);
    EXPECT_EQ(cleared, "\x1B[0m\x1B[2J");
    EXPECT_EQ(shown_.cells, wanted_.cells);
  }
  std::string frame(ColourDepth depth = ColourDepth::direct) {
    std::string out;
    append_frame(wanted_, shown_, pen_, depth, out);
    return out;
  }

  CellGrid wanted_, shown_;
  TerminalPen pen_;
};

TEST_F(CellDiff, NoChangeIsNoBytes) {
  std::string out = "kept";
  EXPECT_FALSE(append_frame(wanted_, shown_, pen_, ColourDepth::direct, out));
  EXPECT_EQ(out, "kept");
}

TEST_F(CellDiff, OneCellIsAMoveAColourAndTheGlyphInsideASynchronizedUpdate) {
  wanted_.at(2, 1) = half(red, blue);
  EXPECT_EQ(frame(), begin + "\x1B[2;3H\x1B[38;2;255;0;0;48;2;0;0;255m" + upper_block + end);
  EXPECT_EQ(shown_.at(2, 1), wanted_.at(2, 1));
  EXPECT_EQ(frame(), "");  // the terminal now shows it
}

// Each case: the cells of row 0 from column 0, on a terminal just cleared; the bytes of the frame
// between the synchronized-update sequences, after the move to the top-left.
TEST_F(CellDiff, TheGlyphAndTheColoursInForceAreChosenForTheFewestBytes) {
  const std::string red_on_blue = "\x1B[38;2;255;0;0;48;2;0;0;255m";
  struct Case {
    const char* what;
    std::vector<Cell> cells;
    std::string bytes;
  } cases[] = {
      {"neighbours in one pair of colours share them", {half(red, blue), half(red, blue)},
       red_on_blue + upper_block + upper_block},
      {"swapped colours take the lower half block, no colour change", {half(red, blue), half(blue, red)},
       red_on_blue + upper_block + lower_block},
      {"only the colour that changes is sent", {half(red, blue), half(red, green), half(grey, green)},
       red_on_blue + upper_block + "\x1B[48;2;0;255;0m" + upper_block + "\x1B[38;2;128;128;128m" + upper_block},
      {"a new upper colour over the background in force goes in the foreground of the lower half block",
       {half(red, blue), half(blue, green)}, red_on_blue + upper_block + "\x1B[38;2;0;255;0m" + lower_block},
      {"one colour for both halves is a space in the background", {half(blue, blue)},
       "\x1B[48;2;0;0;255m "},
      {"or a full block when the foreground in force is that colour", {half(red, blue), half(red, red)},
       red_on_blue + upper_block + full_block},
      {"a space keeps the background in force", {half(red, blue), half(blue, blue)}, red_on_blue + upper_block + " "},
      {"neighbours a shade apart share their average", {half(0x808080, 0x202020), half(0x868080, 0x242020)},
       "\x1B[38;2;131;128;128;48;2;34;32;32m" + upper_block + upper_block},
      {"as far along the row as it serves them all",
       {half(0x808080, 0x202020), half(0x888080, 0x202020), half(0x908080, 0x202020), half(0xA08080, 0x202020)},
       "\x1B[38;2;136;128;128;48;2;32;32;32m" + upper_block + upper_block + upper_block +
           "\x1B[38;2;160;128;128m" + upper_block},
      {"neighbours a visible step apart do not", {half(0x808080, 0x202020), half(0xA08080, 0x202020)},
       "\x1B[38;2;128;128;128;48;2;32;32;32m" + upper_block + "\x1B[38;2;160;128;128m" + upper_block},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    for (std::size_t i = 0; i < c.cells.size(); ++i) wanted_.at(static_cast<int>(i), 0) = c.cells[i];
    EXPECT_EQ(frame(), begin + "\x1B[1H" + c.bytes + end);
  }
}

TEST_F(CellDiff, ShownHoldsTheColoursWritten) {
  wanted_.at(0, 0) = half(0x808080, 0x202020);
  wanted_.at(1, 0) = half(0x868080, 0x242020);
  frame();
  EXPECT_EQ(shown_.at(1, 0).upper, 0x838080u);
  EXPECT_EQ(shown_.at(1, 0).lower, 0x222020u);
  wanted_.at(2, 0) = half(0x838080, 0x4040FF);  // later: the colour in force is kept
  EXPECT_EQ(frame(), begin + "\x1B[48;2;64;64;255m" + upper_block + end);
}

TEST_F(CellDiff, ColoursInForceCarryOverToTheNextFrame) {
  wanted_.at(0, 0) = half(red, blue);
  frame();
  wanted_.at(1, 2) = half(red, blue);
  EXPECT_EQ(frame(), begin + "\x1B[3;2H" + upper_block + end);
}

TEST_F(CellDiff, UnchangedCellsAreSkippedWithTheShortestMove) {
  wanted_.at(0, 0) = half(red, blue);
  wanted_.at(3, 0) = half(red, blue);  // cursor at column 1: two forward
  wanted_.at(1, 1) = half(red, blue);  // another row: absolute
  wanted_.at(2, 1) = half(red, blue);  // right after: no move
  const std::string colour = "\x1B[38;2;255;0;0;48;2;0;0;255m";
  EXPECT_EQ(frame(), begin + "\x1B[1H" + colour + upper_block + "\x1B[2C" + upper_block + "\x1B[2;2H" + upper_block +
                         upper_block + end);
}

TEST_F(CellDiff, MovesBackWithinARowRelatively) {
  wanted_.at(3, 2) = half(red, blue);
  frame();  // cursor unknown after the last column
  wanted_.at(1, 2) = half(green, green);
  EXPECT_EQ(frame().substr(begin.size(), 6), "\x1B[3;2H");
  pen_.cursor_known = true;
  pen_.row = 2;
  pen_.column = 3;
  wanted_.at(0, 2) = half(green, green);
  EXPECT_EQ(frame(), begin + "\r" + " " + end);
  pen_.column = 3;
  wanted_.at(1, 2) = half(red, red);  // red is the foreground in force
  EXPECT_EQ(frame(), begin + "\x1B[2D" + full_block + end);
}

TEST_F(CellDiff, AfterTheLastColumnTheCursorIsPlacedAgain) {
  wanted_.at(3, 0) = half(red, blue);
  wanted_.at(0, 1) = half(red, blue);
  EXPECT_EQ(frame(),
            begin + "\x1B[1;4H\x1B[38;2;255;0;0;48;2;0;0;255m" + upper_block + "\x1B[2H" + upper_block + end);
}

TEST_F(CellDiff, TextCellsUseTheDefaultColours) {
  wanted_.at(0, 0) = half(red, blue);
  wanted_.at(1, 0).text = 'x';
  EXPECT_EQ(frame(), begin + "\x1B[1H\x1B[38;2;255;0;0;48;2;0;0;255m" + upper_block + "\x1B[39;49mx" + end);
}

TEST_F(CellDiff, ColoursAreWrittenAtTheDepthInUse) {
  wanted_.at(0, 0) = Cell{196, 21, 0, {255, 0, 0}, {0, 0, 255}};
  EXPECT_EQ(frame(ColourDepth::indexed256), begin + "\x1B[1H\x1B[38;5;196;48;5;21m" + upper_block + end);
  SetUp();
  wanted_.at(0, 0) = Cell{9, 4, 0, {255, 0, 0}, {0, 0, 238}};
  EXPECT_EQ(frame(ColourDepth::ansi16), begin + "\x1B[1H\x1B[91;44m" + upper_block + end);
}

TEST_F(CellDiff, AShadeOfDriftKeepsTheColourShownAndAVisibleChangeDoesNot) {
  wanted_.at(0, 0) = half(0x808080, 0x202020);
  frame();
  wanted_.at(0, 0) = half(0x868080, 0x202020);  // 6 of 255 redder: not worth the bytes
  EXPECT_EQ(frame(), "");
  EXPECT_EQ(shown_.at(0, 0).upper, 0x808080u);  // still what the terminal shows
  wanted_.at(0, 0) = half(0x8C8080, 0x202020);  // 12 off: still within the tolerance
  EXPECT_EQ(frame(), "");
  wanted_.at(0, 0) = half(0x908080, 0x202020);  // 16 off: rewritten
  EXPECT_EQ(frame(), begin + "\r\x1B[38;2;144;128;128m" + upper_block + end);
}

TEST_F(CellDiff, AnIndexedColourIsKeptWhileTheAverageStaysNearIt) {
  // An average on the edge between two palette colours: the one shown stays, no flicker.
  Cell edge{nearest_xterm256({115, 0, 0}), 16, 0, {115, 0, 0}, {0, 0, 0}};
  wanted_.at(0, 0) = edge;
  EXPECT_NE(frame(ColourDepth::indexed256), "");
  edge.upper = nearest_xterm256({116, 0, 0});
  edge.upper_mean = {116, 0, 0};
  ASSERT_NE(edge.upper, shown_.at(0, 0).upper);
  wanted_.at(0, 0) = edge;
  EXPECT_EQ(frame(ColourDepth::indexed256), "");
}

TEST_F(CellDiff, ClearingMakesEveryPictureCellNew) {
  wanted_.at(0, 0) = half(red, blue);
  frame();
  std::string out;
  append_clear_screen(wanted_, shown_, pen_, out);
  EXPECT_NE(frame(), "");
  EXPECT_EQ(shown_.at(0, 0), wanted_.at(0, 0));
}

TEST_F(CellDiff, AGridPlacedOnTheTerminalIsDrawnAtItsPlace) {
  wanted_.place(7, 2, 2, 1);  // two cells at columns 8 and 9 of row 3
  std::string out;
  append_clear_screen(wanted_, shown_, pen_, out);
  EXPECT_EQ(shown_.left, 7);
  EXPECT_EQ(shown_.top, 2);
  wanted_.at(0, 0) = half(red, blue);
  wanted_.at(1, 0) = half(red, blue);
  EXPECT_EQ(frame(), begin + "\x1B[3;8H\x1B[38;2;255;0;0;48;2;0;0;255m" + upper_block + upper_block + end);
}

// xterm's default values of the 16 ANSI colours, as the terminal below shows them.
constexpr Rgb ansi_colours[16] = {{0, 0, 0},     {205, 0, 0},     {0, 205, 0},   {205, 205, 0},
                                  {0, 0, 238},   {205, 0, 205},   {0, 205, 205}, {229, 229, 229},
                                  {127, 127, 127}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                  {92, 92, 255}, {255, 0, 255},   {0, 255, 255}, {255, 255, 255}};

// A small terminal for the test: takes the cursor moves, the colour codes and the glyphs the frame
// encoder writes, and keeps what each half of each cell shows.
class TinyTerminal {
 public:
  TinyTerminal(int columns, int rows) : columns_(columns), rows_(rows), halves_(static_cast<std::size_t>(columns * rows * 2)) {}

  void take(const std::string& bytes, ColourDepth depth) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (c == 0x1B && bytes[i + 1] == '[') {
        std::size_t j = i + 2;
        while (j < bytes.size() && (bytes[j] < 0x40 || bytes[j] > 0x7E)) ++j;
        control(bytes.substr(i + 2, j - i - 2), bytes[j], depth);
        i = j + 1;
      } else if (c == '\r') {
        column_ = 0;
        ++i;
      } else if (c == ' ') {
        put(background_, background_);
        ++i;
      } else if (c == 0xE2) {
        const std::string glyph = bytes.substr(i, 3);
        ASSERT_TRUE(glyph == upper_block || glyph == lower_block || glyph == full_block);
        if (glyph == upper_block) put(foreground_, background_);
        if (glyph == lower_block) put(background_, foreground_);
        if (glyph == full_block) put(foreground_, foreground_);
        i += 3;
      } else {
        FAIL() << "unexpected byte " << int{c};
      }
    }
  }
  Rgb half(int column, int row, int lower) const {
    return halves_[static_cast<std::size_t>((row * columns_ + column) * 2 + lower)];
  }

 private:
  static std::vector<int> numbers(const std::string& parameters) {
    std::vector<int> out{0};
    for (char ch : parameters) {
      if (ch == ';') {
        out.push_back(0);
      } else if (ch >= '0' && ch <= '9') {
        out.back() = out.back() * 10 + (ch - '0');
      }
    }
    return out;
  }
  void control(const std::string& parameters, char final_byte, ColourDepth depth) {
    const std::vector<int> n = numbers(parameters);
    switch (final_byte) {
      case 'H':
        row_ = std::max(n[0], 1) - 1;
        column_ = n.size() > 1 ? n[1] - 1 : 0;
        break;
      case 'C': column_ += std::max(n[0], 1); break;
      case 'D': column_ -= std::max(n[0], 1); break;
      case 'm':
        for (std::size_t k = 0; k < n.size(); ++k) {
          if (n[k] == 38 || n[k] == 48) {
            Rgb& target = n[k] == 38 ? foreground_ : background_;
            if (n[k + 1] == 2) {
              target = {static_cast<std::uint8_t>(n[k + 2]), static_cast<std::uint8_t>(n[k + 3]),
                        static_cast<std::uint8_t>(n[k + 4])};
              k += 4;
            } else {
              target = colour_value(static_cast<TermColour>(n[k + 2]), depth);
              k += 2;
            }
          } else if ((n[k] >= 30 && n[k] <= 37) || (n[k] >= 90 && n[k] <= 97)) {
            foreground_ = ansi_colours[(n[k] % 10) + (n[k] >= 90 ? 8 : 0)];
          } else if ((n[k] >= 40 && n[k] <= 47) || (n[k] >= 100 && n[k] <= 107)) {
            background_ = ansi_colours[(n[k] % 10) + (n[k] >= 100 ? 8 : 0)];
          }
        }
        break;
      default: break;  // the synchronized update
    }
  }
  void put(Rgb upper, Rgb lower) {
    ASSERT_LT(column_, columns_);
    ASSERT_LT(row_, rows_);
    halves_[static_cast<std::size_t>((row_ * columns_ + column_) * 2)] = upper;
    halves_[static_cast<std::size_t>((row_ * columns_ + column_) * 2 + 1)] = lower;
    column_ = std::min(column_ + 1, columns_ - 1);
  }

  int columns_, rows_;
  int row_ = 0, column_ = 0;
  Rgb foreground_{}, background_{};
  std::vector<Rgb> halves_;
};

// The average of the picture's pixels that the half cell at column, half row of the layout covers,
// worked out here from the picture and the palette as the display shows them (6-bit components
// widened to 8 bits, rounded).
Rgb picture_average(const Layout& layout, int column, int half_row) {
  const auto span = [](int i, int n, int pixels) {
    const int first = i * pixels / n;
    return std::pair{first, std::max(first + 1, (i + 1) * pixels / n)};
  };
  const auto [x0, x1] = span(column, layout.picture_columns, picture_width);
  const auto [y0, y1] = span(half_row, layout.picture_rows * 2, picture_height);
  int sums[3] = {0, 0, 0};
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const Colour& c = the_display.palette[picture()[y * picture_width + x]];
      const int components[3] = {c.red, c.green, c.blue};
      for (int k = 0; k < 3; ++k) sums[k] += (components[k] * 255 + 31) / 63;
    }
  }
  const int count = (x1 - x0) * (y1 - y0);
  const auto mean = [&](int k) { return static_cast<std::uint8_t>((sums[k] + count / 2) / count); };
  return {mean(0), mean(1), mean(2)};
}

// Oklab ΔE between two colours, each the average in linear light of some pixels, written out plainly.
struct LinearSum {
  double red = 0, green = 0, blue = 0;
  int count = 0;
  void add(Rgb c) {
    const auto linear = [](int v) {
      const double x = v / 255.0;
      return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    red += linear(c.red);
    green += linear(c.green);
    blue += linear(c.blue);
    ++count;
  }
  std::array<double, 3> oklab() const {
    const double r = red / count, g = green / count, b = blue / count;
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s, 1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
  }
};
double difference(const LinearSum& x, const LinearSum& y) {
  const auto p = x.oklab(), q = y.oklab();
  return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

// Forty passes of a run on screen 1 (pulsing), each frame encoded against the one before and taken
// in by the tiny terminal, against the run's own picture. In 24-bit and 256 colours every half
// shows the average of the pixels it covers within the tolerance beyond the error of the colour
// chosen for it (in 24-bit: within the tolerance). In 16 colours every half shows its colour of
// the pattern, and blocks of 4 x 4 half cells (a whole pattern) look like the picture seen from a
// little way off: the mean ΔE over the blocks stays below a bound, and the darkest glow is black.
TEST(CellDiffStream, DecodesToThePictureWithinABoundedError) {
  struct Case {
    const char* what;
    ColourDepth depth;
    double largest_mean_block_difference;
  } cases[] = {
      {"24-bit", ColourDepth::direct, 0.025},
      {"256 colours", ColourDepth::indexed256, 0.02},
      {"16 colours", ColourDepth::ansi16, 0.044},  // the nearest colour of each half gives 0.047
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::FieldRun run(4321, 1);
    const Layout layout = fit_picture(60, 20);
    CellGrid wanted, shown;
    TerminalPen pen;
    TinyTerminal terminal(layout.columns, layout.rows);
    std::string bytes;
    render_cells(picture(), the_display.palette, layout, c.depth, wanted);
    append_clear_screen(wanted, shown, pen, bytes);
    double block_differences = 0;
    int blocks = 0, dark_halves = 0;
    for (int frame = 1; frame <= 40; ++frame) {
      run.draw_next_pass();
      render_cells(picture(), the_display.palette, layout, c.depth, wanted);
      bytes.clear();
      append_frame(wanted, shown, pen, c.depth, bytes);
      terminal.take(bytes, c.depth);
      const auto seen = [&](int column, int half_row) {
        return terminal.half(wanted.left + column, wanted.top + half_row / 2, half_row % 2);
      };
      int worst = 0;
      for (int half_row = 0; half_row < wanted.rows * 2; ++half_row) {
        for (int column = 0; column < wanted.columns; ++column) {
          const Cell& cell = wanted.at(column, half_row / 2);
          const TermColour chosen = half_row % 2 ? cell.lower : cell.upper;
          const Rgb average = picture_average(layout, column, half_row);
          if (c.depth == ColourDepth::ansi16) {
            ASSERT_EQ(seen(column, half_row), colour_value(chosen, c.depth)) << column << "," << half_row;
            if (average.red < 48 && average.green < 16 && average.blue < 16) {
              EXPECT_EQ(seen(column, half_row), (Rgb{0, 0, 0})) << "dark glow at " << column << "," << half_row;
              ++dark_halves;
            }
          } else {
            const int allowed = colour_distance(average, colour_value(chosen, c.depth)) + colour_tolerance * colour_tolerance;
            worst = std::max(worst, colour_distance(average, seen(column, half_row)) - allowed);
            if (c.depth == ColourDepth::direct) {
              worst = std::max(worst, colour_distance(average, seen(column, half_row)) - colour_tolerance * colour_tolerance);
            }
          }
        }
      }
      ASSERT_LE(worst, 0) << "frame " << frame;
      for (int top = 0; top + 4 <= wanted.rows * 2; top += 4) {
        for (int left = 0; left + 4 <= wanted.columns; left += 4) {
          LinearSum wanted_block, seen_block;
          for (int half_row = top; half_row < top + 4; ++half_row) {
            for (int column = left; column < left + 4; ++column) {
              wanted_block.add(picture_average(layout, column, half_row));
              seen_block.add(seen(column, half_row));
            }
          }
          block_differences += difference(wanted_block, seen_block);
          ++blocks;
        }
      }
    }
    EXPECT_LT(block_differences / blocks, c.largest_mean_block_difference);
    if (c.depth == ColourDepth::ansi16) {
      EXPECT_GT(dark_halves, 1000);  // the darkest glow was there to be seen
    }
  }
}

}  // namespace
}  // namespace wj

namespace wj {
namespace {

// A grid rendered again works out only the cells whose pixels changed, and a frame passes over
// the cells its render left as they were: the cells and the bytes are those of a grid rendered
// afresh each time and diffed in full. Between two passes of a run, with the palette, the depth
// or the glyphs changed in between too (then nothing of the render before may be kept), and with
// the screen cleared in between (then every cell is drawn again).
TEST(CellDiffStream, AGridRenderedAgainGivesTheCellsAndBytesOfAFreshOne) {
  enum class Change { none, palette, depth, glyphs, cleared };
  struct Case {
    const char* what;
    Change change;
    ColourDepth depth;
  } cases[] = {
      {"passes of a run, 24-bit", Change::none, ColourDepth::direct},
      {"passes of a run, 256 colours", Change::none, ColourDepth::indexed256},
      {"passes of a run, 16 colours", Change::none, ColourDepth::ansi16},
      {"a palette change", Change::palette, ColourDepth::direct},
      {"a depth change", Change::depth, ColourDepth::direct},
      {"a glyph change", Change::glyphs, ColourDepth::direct},
      {"a clear of the screen", Change::cleared, ColourDepth::direct},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::FieldRun run(2024, 0);
    const Layout layout = fit_picture(100, 30);
    CellGrid kept, kept_shown, fresh_shown;
    TerminalPen kept_pen, fresh_pen;
    std::string kept_bytes, fresh_bytes;
    for (int pass = 1; pass <= 12; ++pass) {
      run.draw_next_pass();
      Palette palette = the_display.palette;
      ColourDepth depth = c.depth;
      Glyphs glyphs = Glyphs::half_blocks;
      if (pass % 2 == 0) {  // every other render made differently, on the same pixels
        if (c.change == Change::palette) palette[0] = {63, 0, 0};
        if (c.change == Change::depth) depth = ColourDepth::indexed256;
        if (c.change == Change::glyphs) glyphs = Glyphs::spaces;
      }
      CellGrid fresh;
      render_cells(picture(), palette, layout, depth, kept, glyphs);
      render_cells(picture(), palette, layout, depth, fresh, glyphs);
      ASSERT_EQ(kept.cells, fresh.cells) << "pass " << pass;
      kept_bytes.clear();
      fresh_bytes.clear();
      if (pass == 1 || (c.change == Change::cleared && pass % 2 == 0)) {
        append_clear_screen(kept, kept_shown, kept_pen, kept_bytes);
        append_clear_screen(fresh, fresh_shown, fresh_pen, fresh_bytes);
      }
      append_frame(kept, kept_shown, kept_pen, depth, kept_bytes);
      append_frame(fresh, fresh_shown, fresh_pen, depth, fresh_bytes);
      ASSERT_EQ(kept_bytes, fresh_bytes) << "pass " << pass;
    }
    // The run's passes leave most cells as they were: the render kept them.
    if (c.change == Change::none) {
      EXPECT_GT(std::count(kept.unchanged.begin(), kept.unchanged.end(), 1), 0);
    }
  }
}

}  // namespace
}  // namespace wj
