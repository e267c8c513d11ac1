/*
 * Runs the whole main routine against a scripted device and checks what reached it: text, mode
 * changes, number of passes and pictures. A test queues keys by pass number, may set a last pass,
 * and uses on_poll to look at the run's state while the loop is going. The display, the run state
 * and the blobs are shared by all runs, so the fixture resets the display around each test and
 * detaches the device after each run.
 */
#include "shell/main_routine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "display/display.h"
#include "field/blobs.h"
#include "support/golden_run.h"
#include "support/script_device.h"
#include "support/text.h"

namespace wj {
namespace {

using test::ScriptDevice;
using test::text_row;

class MainRoutine : public ::testing::Test {
 protected:
  void SetUp() override { reset_display(); }
  void TearDown() override { reset_display(); }
  // The device is a local of the calling test, so it is detached before returning; otherwise the
  // display would keep a pointer to a dead object. The fixed default seed makes two runs with the
  // same keys comparable.
  int run(ScriptDevice& device, std::uint32_t seed = 1234) {
    attach_device(&device);
    const int status = run_main_routine({.seed = seed});
    attach_device(nullptr);
    return status;
  }
};

const std::string help_text = std::string("\n") + title_line +
                              "  -use SPACE to change screens (there are eight)\n"
                              "  -use P to change palettes (there are tons)\n"
                              "  -use ESC to exit.\n"
                              "\n"
                              "Press a key to start...\n";

TEST_F(MainRoutine, HelpTextThenGraphicsThenTextModeWithTheTitleLine) {
  ScriptDevice device;
  device.last_pass = 3;
  long first_frame = 0;
  device.on_poll = [&](long pass) {
    // The poll of pass 1 already sees frame 1, so the counter goes up before the keys are polled.
    if (pass == 1) first_frame = run_state().frame;
  };
  EXPECT_EQ(run(device), 0);
  // The title line appears twice: once at the head of the help text and again after the return to
  // text mode.
  EXPECT_EQ(device.text, help_text + title_line);
  EXPECT_EQ(device.modes, (std::vector<Mode>{Mode::graphics, Mode::text}));
  EXPECT_EQ(device.passes, 3);
  EXPECT_EQ(first_frame, 1) << "the frame counter starts at 0";
  EXPECT_EQ(text_row(0), "Wobblejar prototype, 5/99") << "the cleared text screen shows the title line on its first row";
  EXPECT_EQ(text_row(1), "");
  EXPECT_EQ(std::string(title_line).find("Wobblejar"), 0u);
}

TEST_F(MainRoutine, FailedAllocationEndsBeforeGraphicsMode) {
  ScriptDevice device;
  attach_device(&device);
  const int status = run_main_routine({.seed = 1, .allocate = [](std::size_t) -> void* { return nullptr; }});
  attach_device(nullptr);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(device.text, help_text + "couldn't allocate accum buffer!\n");
  EXPECT_TRUE(device.modes.empty()) << "the display never left text mode";
  EXPECT_EQ(device.passes, 0);
}

TEST_F(MainRoutine, AccumBufferIsAskedForByItsSize) {
  // Static, so the lambda can set it without a capture and still convert to a plain function
  // pointer.
  static std::size_t asked = 0;
  ScriptDevice device;
  device.last_pass = 1;
  attach_device(&device);
  run_main_routine({.seed = 1, .allocate = [](std::size_t size) {
                      asked = size;
                      return std::malloc(size);
                    }});
  attach_device(nullptr);
  EXPECT_EQ(asked, 30968u);
}

TEST_F(MainRoutine, SpaceStepsThroughAllEightScreensAndRebuildsTheTable) {
  ScriptDevice device;
  // Eight presses are needed to see the wrap from screen 7 back to 0. A poll comes before its own
  // key takes effect, so pass 1 still reports screen 0 and pass 9 shows the result of the eighth
  // press.
  for (long pass = 1; pass <= 8; ++pass) device.keys[pass] = {0x20};
  device.last_pass = 9;
  std::vector<int> screens;
  device.on_poll = [&](long) {
    const RunState& state = run_state();
    screens.push_back(state.screen);
    // Built afresh for the current screen at each poll, so a screen change that kept the old table
    // would fail on the next pass.
    FalloffTable expected;
    build_falloff_table(state.screen, expected);
    EXPECT_EQ(state.falloff, expected) << "screen " << state.screen;
  };
  EXPECT_EQ(run(device), 0);
  EXPECT_EQ(screens, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 0}));
}

TEST_F(MainRoutine, LowercasePChangesOnlyThePalette) {
  struct Seen {
    Palette palette;
    int screen, frame;
    BlobTable blobs;
  };
  // Copies the state at each poll, because the second run overwrites the same globals. The
  // callback holds seen by reference, so the vector must outlive the run.
  auto watch = [](ScriptDevice& device, std::vector<Seen>& seen) {
    device.last_pass = 8;
    device.on_poll = [&seen](long) { seen.push_back({the_display.palette, run_state().screen, run_state().frame, blobs}); };
  };
  ScriptDevice plain, pressed;
  std::vector<Seen> plain_seen, pressed_seen;
  watch(plain, plain_seen);
  watch(pressed, pressed_seen);
  // Pass 5 is index 4 in the vectors. The press is read after that poll, so both runs still agree
  // at index 4 and the palettes may differ from index 5 on.
  pressed.keys[5] = {0x70};
  run(plain);
  run(pressed);
  ASSERT_EQ(pressed.passes, 8) << "p does not end the run";
  EXPECT_EQ(pressed_seen[4].palette, plain_seen[4].palette);
  EXPECT_NE(pressed_seen[5].palette, plain_seen[5].palette) << "the new palette is in force from the next pass";
  EXPECT_EQ(pressed_seen[5].screen, plain_seen[5].screen);
  EXPECT_EQ(pressed_seen[5].frame, plain_seen[5].frame);
  for (int i = 1; i <= 70; ++i) {
    if (plain_seen[5].blobs.radius[i] != plain_seen[4].blobs.radius[i]) continue;  // reborn: other draws
    EXPECT_EQ(pressed_seen[5].blobs.x[i], plain_seen[5].blobs.x[i]) << i;
    EXPECT_EQ(pressed_seen[5].blobs.y[i], plain_seen[5].blobs.y[i]) << i;
  }
}

TEST_F(MainRoutine, EveryOtherByteEndsTheLoopAfterItsPass) {
  // 0x50 is a capital P: unlike the lowercase p, it ends the run. The byte 0 ends it as well and
  // is not treated here as the first half of a two-byte key.
  for (std::uint8_t byte : {std::uint8_t{0x50}, std::uint8_t{0x1B}, std::uint8_t{0}, std::uint8_t{'q'},
                            std::uint8_t{0x03}, std::uint8_t{0x0D}, std::uint8_t{0xFF}}) {
    ScriptDevice device;
    device.keys[4] = {byte, 0x20};
    EXPECT_EQ(run(device), 0);
    EXPECT_EQ(device.passes, 4) << "byte " << int(byte);
  }
}

TEST_F(MainRoutine, KeysTypedTogetherAreReadOnePerPass) {
  ScriptDevice device;
  // Pass 2 takes the first space, pass 3 the second and pass 4 the x. The polls therefore see
  // screens 0, 0, 1 and 2.
  device.keys[2] = {0x20, 0x20, 'x', 0x20};
  std::vector<int> screens;
  device.on_poll = [&](long) { screens.push_back(run_state().screen); };
  run(device);
  EXPECT_EQ(device.passes, 4) << "the third key quits at the fourth pass; the fourth is never read";
  EXPECT_EQ(screens, (std::vector<int>{0, 0, 1, 2}));
}

TEST_F(MainRoutine, StartKeys) {
  // A two-byte key at the start wait is consumed whole.
  ScriptDevice two_byte;
  // If 0x48 were left in the queue, the loop would read it as a key and end after one pass instead
  // of three.
  two_byte.start_keys = {0x00, 0x48};
  two_byte.last_pass = 3;
  run(two_byte);
  EXPECT_EQ(two_byte.passes, 3);
  // A key typed during set-up is acted on at the end of the first pass.
  ScriptDevice early;
  early.start_keys = {0x0D, 'x'};
  run(early);
  EXPECT_EQ(early.passes, 1);
}

TEST_F(MainRoutine, GoldenRunThroughEveryScreenAndPalette) {
  ScriptDevice device;
  test::Digests digests;
  test::script_golden_run(device, digests);
  // The digests belong to this seed and the scripted keys, so the fixture's default of 1234 would
  // not match them.
  run(device, test::golden_seed);
  EXPECT_EQ(digests, test::golden_digests());
}

}  // namespace
}  // namespace wj
