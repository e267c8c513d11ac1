// wobblejar-saver --terminal in a pseudo-terminal: no help text and no title line; the screens and
// palettes step by themselves on the X saver's schedule, seen by decoding its kitty images and
// finding each, exactly, among the recorder's pictures of the same run typed the schedule's keys;
// a key, or a mouse event the terminal reports, ends it, and the terminal is as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "display/saver/key_schedule.h"
#include "terminal/image_streams.h"
#include "terminal/pty_session.h"

namespace wj {
namespace {

using test::PtySession;
using test::pump_until;
using namespace std::chrono_literals;

constexpr const char* seed = "7";
constexpr int recorded_passes = 420;  // six seconds at 70 passes a second
const saver::SchedulePlan plan{.start_screen = 2, .cycle_seconds = 1, .palette_seconds = 2, .rate = 70};
const std::string mouse_reports = "\x1B[?1000h\x1B[?1003h\x1B[?1006h";

// The schedule's keys as the recorder's --keys list: pass:space and pass:p.
std::string schedule_as_keys() {
  saver::KeySchedule schedule(plan);
  std::string keys;
  for (long pass = 1; pass <= recorded_passes; ++pass) {
    const auto key = schedule.key_for_pass(pass);
    if (!key) continue;
    if (!keys.empty()) keys += ',';
    keys += std::to_string(pass) + (*key == screen_key ? ":space" : ":p");
  }
  return keys;
}

class TerminalSaver : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("wj-terminal-saver-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    sessions_.clear();
    std::filesystem::remove_all(dir_);
  }
  PtySession& start() {
    sessions_.push_back(std::make_unique<PtySession>(
        dir_ + "/pid", 80, 24, std::vector<std::string>{"WOBBLEJAR_TERMINAL_GRAPHICS=kitty"},
        std::vector<std::string>{WJ_SAVER, "--terminal", "--seed", seed, "--screen", std::to_string(plan.start_screen),
                                 "--cycle", std::to_string(plan.cycle_seconds), "--palette",
                                 std::to_string(plan.palette_seconds), "--rate", std::to_string(plan.rate)}));
    PtySession& s = *sessions_.back();
    s.resize(80, 24, 800, 480);
    return s;
  }
  void expect_ended_and_given_back(PtySession& s) {
    ASSERT_TRUE(pump_until(sessions_, 10s, [&] { return s.ended(); })) << "still running";
    pump_until(sessions_, 200ms, [] { return false; });
    EXPECT_EQ(s.status(), 0);
    EXPECT_TRUE(s.modes_as_before());
    EXPECT_TRUE(s.on_main_screen());
    EXPECT_TRUE(s.cursor_shown());
    EXPECT_GT(s.last_of("\x1B[?1003l"), s.last_of(mouse_reports)) << "mouse reports left on";
    EXPECT_EQ(s.seen().find("Press a key"), std::string::npos) << "help text";
    EXPECT_EQ(s.seen().find("Wobblejar prototype"), std::string::npos) << "title line";
  }
  std::string dir_;
  std::vector<std::unique_ptr<PtySession>> sessions_;
};

TEST_F(TerminalSaver, StepsScreensAndPalettesAsTheXSaverDoes) {
  const std::map<std::string, int> recorded = test::record_pictures(dir_, seed, recorded_passes, schedule_as_keys());
  PtySession& s = start();
  // Into the third second: two SPACEs and a palette since the start screen.
  ASSERT_TRUE(pump_until(sessions_, 20s, [&] {
    const std::vector<std::string> pngs = test::kitty_pngs(s.seen());
    if (pngs.empty()) return false;
    const auto found = recorded.find(test::rgb_of_png(pngs.back()));
    return found != recorded.end() && found->second > 3 * plan.rate;
  })) << "no picture of the third second";
  EXPECT_NE(s.seen().find(mouse_reports), std::string::npos);
  int last_pass = 0;
  const std::vector<std::string> pngs = test::kitty_pngs(s.seen());
  for (std::size_t i = 0; i < pngs.size(); ++i) {
    const auto found = recorded.find(test::rgb_of_png(pngs[i]));
    ASSERT_NE(found, recorded.end()) << "image " << i << " is the picture of no recorded pass";
    EXPECT_GE(found->second, last_pass);
    EXPECT_GE(found->second, plan.start_screen + 1) << "a picture before the start screen was shown";
    last_pass = found->second;
  }
  s.type("q");
  expect_ended_and_given_back(s);
}

TEST_F(TerminalSaver, EndsOnAnyKeyOrMouseEvent) {
  for (const std::string& input : {std::string(" "), std::string("p"), std::string("\x1B[A"),
                                  std::string("\x1B[<35;10;5M"), std::string("\x1B[<0;1;1M")}) {
    SCOPED_TRACE(input);
    PtySession& s = start();
    ASSERT_TRUE(pump_until(sessions_, 20s, [&] { return test::kitty_pngs(s.seen()).size() >= 2; }));
    s.type(input);
    expect_ended_and_given_back(s);
    sessions_.clear();
  }
}

}  // namespace
}  // namespace wj
