#include "display/terminal/cell_diff.h"

#include <gtest/gtest.h>

#include <string>

namespace wj {
namespace {

const std::string begin = "\x1B[?2026h";
const std::string end = "\x1B[?2026l";
const std::string block = "\xE2\x96\x80";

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
  wanted_.at(2, 1) = half(0xFF0000, 0x0000FF);
  EXPECT_EQ(frame(), begin + "\x1B[2;3H\x1B[38;2;255;0;0;48;2;0;0;255m" + block + end);
  EXPECT_EQ(shown_.at(2, 1), wanted_.at(2, 1));
  EXPECT_EQ(frame(), "");  // the terminal now shows it
}

TEST_F(CellDiff, NeighboursInOneColourShareTheMoveAndTheColour) {
  wanted_.at(0, 0) = half(1, 2);
  wanted_.at(1, 0) = half(1, 2);
  EXPECT_EQ(frame(), begin + "\x1B[1H\x1B[38;2;0;0;1;48;2;0;0;2m" + block + block + end);
}

TEST_F(CellDiff, OnlyTheColourThatChangesIsSent) {
  wanted_.at(0, 0) = half(1, 2);
  wanted_.at(1, 0) = half(1, 3);
  wanted_.at(2, 0) = half(4, 3);
  EXPECT_EQ(frame(), begin + "\x1B[1H\x1B[38;2;0;0;1;48;2;0;0;2m" + block + "\x1B[48;2;0;0;3m" + block +
                         "\x1B[38;2;0;0;4m" + block + end);
}

TEST_F(CellDiff, ColoursInForceCarryOverToTheNextFrame) {
  wanted_.at(0, 0) = half(7, 7);
  frame();
  wanted_.at(1, 2) = half(7, 7);
  EXPECT_EQ(frame(), begin + "\x1B[3;2H" + block + end);
}

TEST_F(CellDiff, UnchangedCellsAreSkippedWithTheShortestMove) {
  wanted_.at(0, 0) = half(5, 5);
  wanted_.at(3, 0) = half(5, 5);  // cursor at column 1: two forward
  wanted_.at(1, 1) = half(5, 5);  // another row: absolute
  wanted_.at(2, 1) = half(5, 5);  // right after: no move
  const std::string colour = "\x1B[38;2;0;0;5;48;2;0;0;5m";
  EXPECT_EQ(frame(), begin + "\x1B[1H" + colour + block + "\x1B[2C" + block + "\x1B[2;2H" + block + block + end);
}

TEST_F(CellDiff, MovesBackWithinARowRelatively) {
  wanted_.at(3, 2) = half(5, 5);
  frame();  // cursor unknown after the last column
  wanted_.at(1, 2) = half(0x600000, 0x600000);
  EXPECT_EQ(frame().substr(begin.size(), 6), "\x1B[3;2H");
  pen_.cursor_known = true;
  pen_.row = 2;
  pen_.column = 3;
  wanted_.at(0, 2) = half(0x600000, 0x600000);
  EXPECT_EQ(frame(), begin + "\r" + block + end);
  pen_.column = 3;
  wanted_.at(1, 2) = half(0xFF, 0xFF);
  EXPECT_EQ(frame(), begin + "\x1B[2D\x1B[38;2;0;0;255;48;2;0;0;255m" + block + end);
}

TEST_F(CellDiff, AfterTheLastColumnTheCursorIsPlacedAgain) {
  wanted_.at(3, 0) = half(5, 5);
  wanted_.at(0, 1) = half(5, 5);
  EXPECT_EQ(frame(), begin + "\x1B[1;4H\x1B[38;2;0;0;5;48;2;0;0;5m" + block + "\x1B[2H" + block + end);
}

TEST_F(CellDiff, TextCellsUseTheDefaultColours) {
  wanted_.at(0, 0) = half(5, 5);
  wanted_.at(1, 0).text = 'x';
  EXPECT_EQ(frame(), begin + "\x1B[1H\x1B[38;2;0;0;5;48;2;0;0;5m" + block + "\x1B[39;49mx" + end);
}

TEST_F(CellDiff, ColoursAreWrittenAtTheDepthInUse) {
  wanted_.at(0, 0) = half(196, 21);
  EXPECT_EQ(frame(ColourDepth::indexed256), begin + "\x1B[1H\x1B[38;5;196;48;5;21m" + block + end);
  wanted_.at(0, 0) = half(9, 4);  // the cursor stands at column 1: a carriage return goes back
  EXPECT_EQ(frame(ColourDepth::ansi16), begin + "\r\x1B[91;44m" + block + end);
}

TEST_F(CellDiff, AShadeOfDriftKeepsTheColourShownAndAVisibleChangeDoesNot) {
  wanted_.at(0, 0) = half(0x808080, 0x808080);
  frame();
  wanted_.at(0, 0) = half(0x868080, 0x808080);  // 6 of 255 redder: not worth the bytes
  EXPECT_EQ(frame(), "");
  EXPECT_EQ(shown_.at(0, 0).upper, 0x808080u);  // still what the terminal shows
  wanted_.at(0, 0) = half(0x8C8080, 0x808080);  // 12 off: still within the tolerance
  EXPECT_EQ(frame(), "");
  wanted_.at(0, 0) = half(0x908080, 0x808080);  // 16 off: rewritten
  EXPECT_EQ(frame(), begin + "\r\x1B[38;2;144;128;128m" + block + end);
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
  wanted_.at(0, 0) = half(5, 5);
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
  wanted_.at(0, 0) = half(5, 5);
  wanted_.at(1, 0) = half(5, 5);
  EXPECT_EQ(frame(), begin + "\x1B[3;8H\x1B[38;2;0;0;5;48;2;0;0;5m" + block + block + end);
}

}  // namespace
}  // namespace wj
