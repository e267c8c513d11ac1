// The page's device without a page: its key names and the bytes they type, and how typed, scripted
// and halting keys meet the key queue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/browser/browser_device.h"
#include "display/browser/key_translate.h"
#include "display/display.h"
#include "display/pc_keys.h"

namespace wj {
namespace {

// One key press and what it must give. Empty bytes mean that the key types nothing; fullscreen
// means that it asks for the toggle instead.
struct KeyCase {
  const char* key;
  KeyModifiers modifiers;
  std::vector<int> bytes;
  bool fullscreen;
};

// The key arrives as UTF-8 and leaves as one Latin-1 byte: C3 A9 decodes to U+00E9 and types 0xE9,
// while E2 82 AC is U+20AC, above 0xFF, and types nothing. Arrow and editing keys type two bytes,
// a 0 and then the key's code.
TEST(WebKeys, KeyNamesTypeTheBytesOfAPcKeyboard) {
  const KeyModifiers none{}, ctrl{.ctrl = true}, alt{.alt = true}, meta{.meta = true};
  const KeyCase cases[] = {
      {" ", none, {0x20}, false},
      {"p", none, {0x70}, false},
      {"P", none, {0x50}, false},
      {"\xC3\xA9", none, {0xE9}, false},       // a layout's e acute
      {"\xC2\xA0", none, {0xA0}, false},       // no-break space, the first of the upper half
      {"\xE2\x82\xAC", none, {}, false},       // beyond Latin-1
      {"\xC3", none, {}, false},               // cut-off UTF-8
      {"Escape", none, {0x1B}, false},
      {"Enter", none, {0x0D}, false},
      {"Backspace", none, {0x08}, false},
      {"Tab", none, {}, false},                // focus stays the browser's
      {"a", ctrl, {}, false},                  // Ctrl shortcuts stay the browser's
      {"C", ctrl, {}, false},
      {"r", ctrl, {}, false},
      {"ArrowLeft", alt, {}, false},           // back
      {"1", ctrl, {}, false},
      {"ArrowUp", none, {0, 0x48}, false},
      {"ArrowDown", ctrl, {}, false},
      {"ArrowDown", none, {0, 0x50}, false},
      {"ArrowLeft", none, {0, 0x4B}, false},
      {"ArrowRight", none, {0, 0x4D}, false},
      {"Home", none, {0, 0x47}, false},
      {"End", none, {0, 0x4F}, false},
      {"PageUp", none, {0, 0x49}, false},
      {"PageDown", none, {0, 0x51}, false},
      {"Insert", none, {0, 0x52}, false},
      {"Delete", none, {0, 0x53}, false},
      {"F1", none, {}, false},                 // function keys are the browser's
      {"F5", none, {}, false},
      {"F12", none, {}, false},
      {"F11", none, {}, false},
      {"f", none, {}, true},
      {"F", none, {0x46}, false},              // Shift+f is a key like any other
      {"f", ctrl, {}, false},
      {"Enter", {.ctrl = true, .alt = true}, {}, false},
      {"Enter", alt, {}, true},
      {"p", meta, {}, false},                  // Cmd shortcuts stay the browser's
      {"Shift", none, {}, false},
      {"Control", ctrl, {}, false},
      {"Dead", none, {}, false},
      {"Unidentified", none, {}, false},
      {"", none, {}, false},
  };
  for (const KeyCase& c : cases) {
    const TypedBytes typed = translate_web_key(c.key, c.modifiers);
    // Only the first count bytes are compared; whatever the array holds after them is not checked.
    EXPECT_EQ(std::vector<int>(typed.bytes.begin(), typed.bytes.begin() + typed.count), c.bytes) << c.key;
    EXPECT_EQ(typed.toggle_fullscreen, c.fullscreen) << c.key;
  }
}

TEST(WebKeys, EveryNamedKeyButTheBrowsersTypesItsTableBytes) {
  for (const PcKey& key : pc_keys) {
    // Tab and the names starting with a capital F are left out because they type nothing in the
    // page, as the cases above show.
    if (key.name == "Tab" || key.name.front() == 'F') continue;
    const TypedBytes typed = translate_web_key(key.name, {});
    // This must be an ASSERT: with a count of 0, the next line would index before the start of the
    // array.
    ASSERT_EQ(typed.count, key.two_bytes ? 2 : 1) << key.name;
    EXPECT_EQ(typed.bytes[typed.count - 1], key.byte) << key.name;
  }
}

// The key queue and the screen are reached through free functions and outlive a test body, so they
// are reset on both sides of each test. The device is a local of the body and is already destroyed
// when TearDown runs.
class Browser : public ::testing::Test {
 protected:
  void SetUp() override { reset_display(); }
  void TearDown() override { reset_display(); }
  // Empties the queue in reading order. It does not count as a key poll, so draining leaves the
  // device's pass number alone.
  static std::vector<std::uint8_t> drain_queue() {
    std::vector<std::uint8_t> bytes;
    while (keys_waiting()) bytes.push_back(read_key());
    return bytes;
  }
};

TEST_F(Browser, TypedAndScriptedBytesEnterTheQueueAtKeyPollsAndAreNoted) {
  BrowserDevice device({});
  attach_device(&device);
  device.type_key(0x0D);
  // No poll has run yet, so this byte is noted under pass 0.
  device.feed_keys();                      // before the start key is read
  EXPECT_EQ(drain_queue(), std::vector<std::uint8_t>{0x0D});
  device.script_key(2, 'p');
  device.script_key(2, ' ');
  device.type_key('x');                     // waits for the next key poll
  // The bytes are still held by the device: keys_waiting() looks at the queue only, whereas
  // is_key_waiting() is the poll that advances the pass and feeds it.
  EXPECT_FALSE(keys_waiting());
  EXPECT_EQ(is_key_waiting(), 1);           // poll 1: the typed byte
  EXPECT_EQ(drain_queue(), std::vector<std::uint8_t>{'x'});
  is_key_waiting();                         // poll 2: the script
  EXPECT_EQ(drain_queue(), (std::vector<std::uint8_t>{'p', ' '}));
  // Pairs of pass and byte, in the order of entry. 'x' was typed after both script_key calls but
  // comes before their bytes, since they were due a pass later.
  const std::vector<std::pair<int, int>> expected = {{0, 0x0D}, {1, 'x'}, {2, 'p'}, {2, ' '}};
  std::vector<std::pair<int, int>> noted;
  for (const QueuedKey& key : device.queued_keys()) noted.emplace_back(key.pass, key.byte);
  EXPECT_EQ(noted, expected);
}

TEST_F(Browser, BytesThatFindTheQueueFullWaitForTheNextPollsAndAreNotedThen) {
  BrowserDevice device({});
  attach_device(&device);
  // Five bytes more than the queue holds. Poll 1 fills it, leaving five spaces and the scripted
  // 'p' in the device although 'p' was due at that poll.
  for (int i = 0; i < KeyQueue::capacity + 5; ++i) device.type_key(' ');
  device.script_key(1, 'p');
  is_key_waiting();
  // Bytes still held back are not noted, so the count stops at the capacity.
  EXPECT_EQ(device.queued_keys().size(), std::size_t{KeyQueue::capacity});
  EXPECT_EQ(drain_queue().size(), std::size_t{KeyQueue::capacity});
  is_key_waiting();  // poll 2: the five typed bytes left over, then the scripted one
  EXPECT_EQ(drain_queue(), (std::vector<std::uint8_t>{' ', ' ', ' ', ' ', ' ', 'p'}));
  // The notes add up over both polls: a full queue at the first, then 5 + 1 at the second.
  // Draining the queue does not remove them.
  ASSERT_EQ(device.queued_keys().size(), std::size_t{KeyQueue::capacity + 6});
  // The note carries the pass at which 'p' entered the queue, 2, and not the pass 1 it was
  // scripted for.
  EXPECT_EQ(device.queued_keys().back().pass, 2);
}

// Polls 1 and 2 run as usual, and the second queues the two scripted bytes, which nothing reads.
// Poll 3 is the halt pass: it must report no key although bytes were waiting, one was typed and
// another was scripted for that very pass.
TEST_F(Browser, TheHaltPassEmptiesTheQueueAndEndsThePolls) {
  BrowserDevice device({.halt_pass = 3});
  attach_device(&device);
  device.script_key(2, ' ');
  device.script_key(2, 'p');
  device.script_key(3, 'q');
  is_key_waiting();
  is_key_waiting();
  EXPECT_FALSE(device.halted());
  device.type_key('z');
  EXPECT_EQ(is_key_waiting(), 0);  // poll 3: halted, the waiting 'p' dropped, nothing typed
  EXPECT_TRUE(device.halted());
  EXPECT_EQ(device.passes(), 3);
  is_key_waiting();
  // A poll after the halt no longer counts, so the pass number stays at 3.
  EXPECT_EQ(device.passes(), 3);
  // The two are ' ' and 'p' from pass 2. Dropping them from the queue keeps their notes, while 'z'
  // and 'q' never entered it and have none.
  EXPECT_EQ(device.queued_keys().size(), 2u);
}

TEST_F(Browser, DrawsThePictureThroughItsPaletteAndTheTextScreenInTheFont) {
  BrowserDevice device({});
  attach_device(&device);
  write_console_text("A");
  EXPECT_EQ(device.draw_frame(), DrawnImage::text);
  EXPECT_EQ(device.draw_frame(), DrawnImage::none);  // nothing changed
  const std::uint8_t* text = device.image();
  int lit = 0;
  for (int line = 0; line < 16; ++line) {
    for (int x = 0; x < 8; ++x) {
      // The image is rows of text_image_width pixels, four bytes each with alpha last. The loops
      // cover the top left 8 x 16 cell, where the "A" stands.
      const std::uint8_t* pixel = text + (line * text_image_width + x) * 4;
      EXPECT_EQ(pixel[3], 0xFF);
      if (pixel[0] == 0xAA && pixel[1] == 0xAA && pixel[2] == 0xAA) ++lit;
      else EXPECT_EQ(pixel[0] + pixel[1] + pixel[2], 0);
    }
  }
  EXPECT_GT(lit, 10);  // an A's strokes, light grey on black
  set_graphics_mode();
  write_palette_entry(7, 63, 32, 0);
  write_pixel(319, 199, 7);
  is_key_waiting();
  EXPECT_EQ(device.draw_frame(), DrawnImage::picture);
  // The last pixel is the one written at (319, 199): 199 * 320 + 319 = 63999. Its 6-bit entry
  // widens to 8 bits as 63 to 255, 32 to 130 and 0 to 0.
  const std::uint8_t* last = device.image() + (picture_size - 1) * 4;
  EXPECT_EQ(std::vector<int>(last, last + 4), (std::vector<int>{255, 130, 0, 255}));
  // The first pixel was never written and must still come out as opaque black.
  EXPECT_EQ(std::vector<int>(device.image(), device.image() + 4), (std::vector<int>{0, 0, 0, 255}));
}

}  // namespace
}  // namespace wj
