/*
 * Drives the display through its free functions and checks what they leave in the one shared
 * the_display: video memory, palette, text screen and mode. Keys go in through push_key and
 * hold_key and come out through read_key, which turns to the attached device when none is there.
 * Small devices defined inside the tests stand in for a real one, supplying keys or logging the
 * calls they get. As all of this state is global, each test starts from a reset and ends with one.
 */
#include "display/display.h"

#include <gtest/gtest.h>

#include <string>

#include "display/device.h"
#include "support/text.h"

namespace wj {
namespace {

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_display(); }
  void TearDown() override { reset_display(); }
};

using test::text_row;

TEST_F(DisplayTest, WritePixelStoresAtRowTimes320PlusColumn) {
  write_pixel(0, 0, 1);
  write_pixel(0, 1, 2);
  write_pixel(319, 199, 3);
  EXPECT_EQ(picture()[0], 1);
  EXPECT_EQ(picture()[320], 2);
  EXPECT_EQ(picture()[63999], 3);
  // The offset wraps at 16 bits, so even a stray write stays inside the video memory.
  write_pixel(0, 205, 4);
  // 205 * 320 is 65600, which wraps to offset 64.
  EXPECT_EQ(the_display.memory[(205 * 320) % 65536], 4);
}

TEST_F(DisplayTest, GraphicsModeClearsThePictureWithEntryZeroBlack) {
  // Memory and entry 0 are dirtied first, so that zeros afterwards can only come from the mode
  // change.
  the_display.memory.fill(7);
  write_palette_entry(0, 10, 20, 30);
  set_graphics_mode();
  EXPECT_EQ(the_display.mode, Mode::graphics);
  for (int i = 0; i < picture_size; ++i) ASSERT_EQ(picture()[i], 0);
  EXPECT_EQ(the_display.palette[0], (Colour{0, 0, 0}));
}

TEST_F(DisplayTest, PaletteEntryWriteTouchesOnlyThatEntry) {
  set_graphics_mode();
  const Palette before = the_display.palette;
  write_palette_entry(5, 63, 1, 2);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(the_display.palette[i], (i == 5 ? Colour{63, 1, 2} : before[i])) << i;
  }
}

TEST_F(DisplayTest, KeyWaitingConsumesNothingAndTwoByteKeysReadInTurn) {
  EXPECT_EQ(is_key_waiting(), 0);
  // A zero byte opens a two-byte key, so it has to count as waiting although its value is zero.
  push_key(0);
  push_key(0x48);
  EXPECT_NE(is_key_waiting(), 0);
  EXPECT_NE(is_key_waiting(), 0);
  EXPECT_EQ(read_key(), 0);
  EXPECT_NE(is_key_waiting(), 0);
  EXPECT_EQ(read_key(), 0x48);
  EXPECT_EQ(is_key_waiting(), 0);
}

TEST_F(DisplayTest, FullQueueDropsNewKeysAndHeldKeyWaitsForEver) {
  // The last ten pushes find the queue full and must not displace older keys. The values match i
  // below only while capacity is at most 256, since each is cut to a byte.
  for (int i = 0; i < KeyQueue::capacity + 10; ++i) push_key(static_cast<std::uint8_t>(i));
  // The held key is taken although the queue is full, and is read only once the queue has run dry;
  // after that it never runs out.
  hold_key(0x1B);
  for (int i = 0; i < KeyQueue::capacity; ++i) ASSERT_EQ(read_key(), i) << "oldest first";
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(is_key_waiting(), 0);
    EXPECT_EQ(read_key(), 0x1B);
  }
  // Clearing must drop the held key too, or a key would still be waiting.
  clear_keys();
  EXPECT_EQ(is_key_waiting(), 0);
}

TEST_F(DisplayTest, ReadKeyWaitsThroughTheDevice) {
  struct Typist : Device {
    int waits = 0;
    void wait_for_key() override {
      // The first two waits return without a key, so read_key has to check the queue again and
      // wait once more instead of taking a return to mean a key came.
      if (++waits == 3) push_key('k');
    }
  } typist;
  attach_device(&typist);
  EXPECT_EQ(read_key(), 'k');
  EXPECT_EQ(typist.waits, 3);
}

// Relies on the reset in SetUp leaving no device attached; read_key then returns Esc instead of
// waiting for ever.
TEST_F(DisplayTest, WithoutADeviceTheInputHasEnded) { EXPECT_EQ(read_key(), 0x1B); }

TEST_F(DisplayTest, ConsoleTextFillsTheTextScreenAndScrolls) {
  write_console_text("\n");
  write_console_text("first line\n");
  EXPECT_EQ(text_row(0), "");
  EXPECT_EQ(text_row(1), "first line");
  for (int i = 0; i < 30; ++i) write_console_text(("line " + std::to_string(i) + "\n").c_str());
  EXPECT_EQ(text_row(23), "line 29");
  EXPECT_EQ(text_row(24), "");
  EXPECT_EQ(the_display.text.cursor_row, 24);
}

TEST_F(DisplayTest, TextModeClearsTheScreenAndTextStartsTopLeft) {
  // Leaves the cursor on row 2, so the title reaches row 0 only if the mode change also sends the
  // cursor home.
  write_console_text("help\nmore help\n");
  set_graphics_mode();
  set_text_mode();
  EXPECT_EQ(the_display.mode, Mode::text);
  for (int row = 0; row < TextScreen::rows; ++row) EXPECT_EQ(text_row(row), "") << row;
  write_console_text("title\n");
  EXPECT_EQ(text_row(0), "title");
}

TEST_F(DisplayTest, DeviceIsToldOfModesTextAndPolls) {
  struct Watcher : Device {
    std::string log;
    void mode_changed(Mode mode) override { log += mode == Mode::graphics ? "G" : "T"; }
    void text_written(std::string_view text) override { log += "[" + std::string(text) + "]"; }
    void key_poll() override { log += "p"; }
    void wait_for_key() override { push_key(' '); }
  } watcher;
  attach_device(&watcher);
  write_console_text("hi\n");
  set_graphics_mode();
  // Called just for its side effect: asking for a key polls the device, which logs the p.
  is_key_waiting();
  set_text_mode();
  EXPECT_EQ(watcher.log, "[hi\n]GpT");
}

}  // namespace
}  // namespace wj
