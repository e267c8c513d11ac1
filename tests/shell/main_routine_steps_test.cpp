// The main routine taken one step at a time, as a host that cannot wait inside a call takes it: the
// same run as run_main_routine, pass for pass.
#include <gtest/gtest.h>

#include "display/display.h"
#include "shell/main_routine.h"
#include "support/golden_run.h"
#include "support/script_device.h"
#include "support/text.h"

namespace wj {
namespace {

using test::ScriptDevice;
using test::text_row;

class MainRoutineSteps : public ::testing::Test {
 protected:
  void SetUp() override { reset_display(); }
  void TearDown() override { reset_display(); }
};

TEST_F(MainRoutineSteps, StepByStepIsTheGoldenRun) {
  ScriptDevice device;
  test::Digests digests;
  test::script_golden_run(device, digests);
  attach_device(&device);

  write_start_text();
  EXPECT_EQ(text_row(6), "Press a key to start...");
  EXPECT_FALSE(keys_waiting());  // the host waits for a key of its own accord
  push_key(0);
  push_key(0x0D);
  EXPECT_FALSE(read_start_key());  // a 0 starts nothing
  EXPECT_TRUE(read_start_key());
  ASSERT_TRUE(set_up_run({.seed = test::golden_seed}));
  EXPECT_EQ(the_display.mode, Mode::graphics);
  long passes = 0;
  while (!run_state().quit) {
    run_pass();
    ++passes;
  }
  EXPECT_EQ(passes, 1400);
  EXPECT_NE(run_state().accum, nullptr);
  shut_down_run();
  EXPECT_EQ(run_state().accum, nullptr);
  EXPECT_EQ(the_display.mode, Mode::text);
  EXPECT_EQ(text_row(0), "Wobblejar prototype, 5/99");
  attach_device(nullptr);

  EXPECT_EQ(digests, test::golden_digests());
}

TEST_F(MainRoutineSteps, ASetUpWithoutItsBufferSaysSoAndLeavesTextMode) {
  ScriptDevice device;
  attach_device(&device);
  write_start_text();
  ASSERT_FALSE(set_up_run({.seed = 1, .allocate = [](std::size_t) -> void* { return nullptr; }}));
  EXPECT_EQ(the_display.mode, Mode::text);
  EXPECT_EQ(text_row(7), "couldn't allocate accum buffer!");
  attach_device(nullptr);
}

TEST_F(MainRoutineSteps, WriteStartTextBeginsAFreshRun) {
  ScriptDevice device;
  attach_device(&device);
  write_start_text();
  push_key(0x0D);
  ASSERT_TRUE(read_start_key());
  ASSERT_TRUE(set_up_run({.seed = 5}));
  for (int i = 0; i < 10; ++i) run_pass();
  EXPECT_EQ(run_state().frame, 10);
  shut_down_run();
  write_start_text();
  EXPECT_EQ(run_state().frame, 0);
  EXPECT_EQ(run_state().quit, 0);
  attach_device(nullptr);
}

}  // namespace
}  // namespace wj
