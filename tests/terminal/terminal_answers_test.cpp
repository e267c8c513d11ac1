/*
 * Feeds recorded terminal replies to AnswerReader and checks two results: the answers it gathers
 * and the bytes it passes on as typed keys. read_all does this for a whole string, one byte at a
 * time, so replies are recognised across separate calls to feed. The later tests use the gathered
 * answers, first for shows_inline_images and then for choose_graphics, which weighs them against
 * the user's setting, tmux and whether a size in pixels is known.
 */
#include "display/terminal/terminal_answers.h"

#include <gtest/gtest.h>

#include <string>

namespace wj {
namespace {

struct Read {
  TerminalAnswers answers;
  std::string passed;
};

Read read_all(const std::string& bytes) {
  AnswerReader reader;
  Read result;
  for (char c : bytes) reader.feed(static_cast<std::uint8_t>(c), result.passed);
  // Comes after the last byte, since no more input will settle a sequence the reader may still
  // hold; answers are taken only after that.
  reader.flush(result.passed);
  result.answers = reader.answers();
  return result;
}

// What terminals answer to the queries, as they answer it.
TEST(TerminalAnswers, AreReadFromWhatTerminalsSay) {
  struct Case {
    const char* what;
    std::string bytes;
    // The reply ending in "c" makes the answers complete, and a 4 among its later parameters means
    // sixel: "62;4" has it, "62" alone does not.
    bool complete, kitty, sixel;
    // The replies give height before width, so "4;600;800t" is 800 wide and 600 high. One number
    // out of range drops the pair: 600 with 70000 leaves both 0.
    int registers, width, height;
    // A reported scale multiplies the cell: 17.0 by 8.0 at 2.0 becomes 34 high and 16 wide.
    int cell_width = 0, cell_height = 0;
  } cases[] = {
      {"kitty", "\x1B_Gi=31;OK\x1B\\\x1B[4;600;800t\x1B[6;25;10t\x1B[?62;c", true, true, false, 0, 800, 600, 10, 25},
      {"iTerm2: a cell in points at a scale", "\x1BP>|iTerm2 3.5.0\x1B\\\x1B]1337;ReportCellSize=17.0;8.0;2.0\a\x1B[?62;4c", true, false,
       true, 0, 0, 0, 16, 34},
      {"a cell size no terminal has", "\x1B[4;600;70000t\x1B[6;100000;10t\x1B[?62;c", true, false, false, 0, 0, 0, 0, 0},
      {"xterm in VT340 mode", "\x1B[?1;0;256S\x1B[4;384;484t\x1B[?63;1;2;4;6;9;15;16;22;29c", true, false, true, 256, 484,
       384},
      {"a VT340 of 16 registers", "\x1B[?1;0;16S\x1B[?63;1;4c", true, false, true, 16, 0, 0},
      {"kitty says no", "\x1B_Gi=31;ENOTSUPPORTED:no\x1B\\\x1B[?62;c", true, false, false, 0, 0, 0},
      {"registers not told (status 3)", "\x1B[?1;3;0S\x1B[?62;4c", true, false, true, 0, 0, 0},
      {"a plain VT100", "\x1B[?1;2c", true, false, false, 0, 0, 0},
      {"nothing yet", "", false, false, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Read read = read_all(c.bytes);
    // Replies must be swallowed whole, as bytes left over would be taken for keys.
    EXPECT_EQ(read.passed, "");
    EXPECT_EQ(read.answers.complete, c.complete);
    EXPECT_EQ(read.answers.kitty_graphics, c.kitty);
    EXPECT_EQ(read.answers.sixel, c.sixel);
    EXPECT_EQ(read.answers.colour_registers, c.registers);
    EXPECT_EQ(read.answers.pixel_width, c.width);
    EXPECT_EQ(read.answers.pixel_height, c.height);
    EXPECT_EQ(read.answers.cell_width, c.cell_width);
    EXPECT_EQ(read.answers.cell_height, c.cell_height);
  }
}

TEST(TerminalAnswers, KeysTypedMeanwhilePassAsTheyCame) {
  const std::string keys[] = {"x", "\x1B[A", "\x1BOP", "\x1B", "\x1B[1;5C", "\x1B_Gi=99;OK\x1B\\", "\x1B[?25h", "\x1B[5~"};
  for (const std::string& key : keys) {
    // Each key stands right before and right after a real reply. A lone ESC must not spoil the
    // reply that follows it, and look-alikes such as a kitty reply with id 99 instead of 31 must
    // come through unchanged.
    const Read read = read_all("a" + key + "\x1B[?62;4c" + key + "b");
    EXPECT_EQ(read.passed, "a" + key + key + "b");
    EXPECT_TRUE(read.answers.complete);
    EXPECT_TRUE(read.answers.sixel);
  }
}

TEST(TerminalAnswers, InlineImagesAreKnownByTheCellReportOrTheTerminalsName) {
  const struct {
    const char* bytes;
    bool inline_images;
  } cases[] = {
      {"\x1B]1337;ReportCellSize=17.0;8.0\x1B\\", true},
      {"\x1BP>|WezTerm 20240203-110809-5046fc22\x1B\\", true},
      {"\x1BP>|mintty 3.6.4\x1B\\", true},
      {"\x1BP>|kitty(0.26.5)\x1B\\", false},
      {"\x1BP>|XTerm(379)\x1B\\", false},
      {"\x1BP>|WezTermX 1\x1B\\", false},
      {"", false},
  };
  for (const auto& c : cases) {
    // The added reply completes the answers without claiming sixel, so only the cell report or the
    // name can decide. "WezTermX" shows that a name merely beginning with a known one does not
    // count.
    const Read read = read_all(std::string(c.bytes) + "\x1B[?62;c");
    EXPECT_EQ(read.passed, "") << c.bytes;
    EXPECT_EQ(shows_inline_images(read.answers), c.inline_images) << c.bytes;
  }
}

TEST(TerminalAnswers, AnOverlongSequenceIsPassedOn) {
  // Opens like a kitty reply but runs on for 300 more bytes; the reader must give up on it without
  // losing any of them, the terminator included.
  const std::string noise = "\x1B_G" + std::string(300, 'A');
  const Read read = read_all(noise + "\x1B\\");
  EXPECT_EQ(read.passed, noise + "\x1B\\");
  EXPECT_FALSE(read.answers.kitty_graphics);
}

TEST(ChooseGraphics, FollowsTheSettingThenWhatTheTerminalSaid) {
  TerminalAnswers kitty;
  kitty.complete = kitty.kitty_graphics = true;
  TerminalAnswers sixel;
  sixel.complete = sixel.sixel = true;
  sixel.colour_registers = 256;
  // Differs from sixel only in its 16 registers, which are too few for the automatic choice.
  TerminalAnswers small_sixel = sixel;
  small_sixel.colour_registers = 16;
  TerminalAnswers silent;
  // Copied from sixel, so both ways are open and the expected iterm shows which one wins; all adds
  // kitty, which wins over both.
  TerminalAnswers inline_images = sixel;
  inline_images.terminal_name = "WezTerm 20240203";
  TerminalAnswers all = inline_images;
  all.kitty_graphics = true;
  struct Case {
    GraphicsChoice setting;
    // A reference, so the answers above must outlive the table.
    const TerminalAnswers& answers;
    bool tmux, pixels;
    Graphics chosen;
  } cases[] = {
      {GraphicsChoice::automatic, kitty, false, true, Graphics::kitty},
      {GraphicsChoice::automatic, kitty, false, false, Graphics::kitty},   // kitty scales to cells itself
      {GraphicsChoice::automatic, sixel, false, true, Graphics::sixel},
      {GraphicsChoice::automatic, sixel, false, false, Graphics::cells},   // no size in pixels
      {GraphicsChoice::automatic, small_sixel, false, true, Graphics::cells},
      {GraphicsChoice::automatic, kitty, true, true, Graphics::cells},     // tmux passes nothing through
      {GraphicsChoice::automatic, silent, false, true, Graphics::cells},
      {GraphicsChoice::cells, kitty, false, true, Graphics::cells},
      {GraphicsChoice::kitty, silent, true, true, Graphics::kitty},        // asked for: passthrough
      {GraphicsChoice::sixel, silent, false, true, Graphics::sixel},
      {GraphicsChoice::automatic, inline_images, false, true, Graphics::iterm},  // before sixel
      {GraphicsChoice::automatic, all, false, true, Graphics::kitty},
      {GraphicsChoice::automatic, inline_images, true, true, Graphics::cells},
      {GraphicsChoice::iterm, silent, false, false, Graphics::iterm},
  };
  for (const Case& c : cases) {
    // An explicit setting holds even against silent answers, tmux or a missing pixel size; only
    // the automatic choice falls back to cells.
    EXPECT_EQ(choose_graphics(c.setting, c.answers, c.tmux, c.pixels), c.chosen)
        << static_cast<int>(c.setting) << " tmux " << c.tmux << " pixels " << c.pixels;
  }
}

}  // namespace
}  // namespace wj
