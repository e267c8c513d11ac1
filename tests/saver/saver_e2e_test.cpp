// wobblejar-saver on a private X server, as a screensaver daemon and a person meet it: the root
// window and a given window painted at 4:3 with the pictures the recorder makes of the same run,
// the given window's size followed, the screen and palette stepped at their passes, the ends on
// SIGTERM and on the window going, a stop and a continue, idling while hidden, and the fullscreen
// mode's ends on input but not on a jitter of the pointer.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "saver_harness.h"
#include "support/x_server.h"

namespace wj::savertest {
namespace {

constexpr auto deadline = 20s;

std::string space_keys(int count) {
  std::string keys;
  for (int pass = 1; pass <= count; ++pass) keys += (keys.empty() ? "" : ",") + std::to_string(pass) + ":space";
  return keys;
}

// Screenshots of window until one shows a recorded pass in area that accept takes; that pass.
std::optional<long> wait_for_pass(XClient& x, Window window, Area area, const RecordedRun& run,
                                  const std::function<bool(long)>& accept = [](long) { return true; }) {
  const auto end = Clock::now() + deadline;
  while (Clock::now() < end) {
    const Shot shot = x.shoot(window);
    if (const auto pass = run.pass_shown(shot, area); pass && accept(*pass) && black_outside(shot, area)) return pass;
    std::this_thread::sleep_for(20ms);
  }
  return std::nullopt;
}

// A window of the test's, the saver drawing in it with a still screen and palette.
struct GivenWindow : ::testing::Test {
  static constexpr std::uint32_t seed = 3;
  static void SetUpTestSuite() { run = std::make_unique<RecordedRun>(seed, 1500, space_keys(4)); }
  static void TearDownTestSuite() { run.reset(); }
  static std::unique_ptr<RecordedRun> run;

  xtest::XServer server;
  XClient x{server.display()};
  Window window = x.make_window(960, 720);
  const Area area = four_by_three_in(960, 720);

  // Drawing in `in` (the fixture's window when 0), seen through a screenshot of `seen` in `where`.
  std::unique_ptr<SaverProcess> start(Window in = 0, Window seen = 0, std::optional<Area> where = {}) {
    auto saver = std::make_unique<SaverProcess>(
        server.display(), std::vector<std::string>{"--window-id", hex(in ? in : window), "--seed",
                                                   std::to_string(seed), "--screen", "4", "--cycle", "0", "--palette",
                                                   "0"});
    EXPECT_TRUE(wait_for_pass(x, seen ? seen : window, where.value_or(area), *run))
        << "the window never showed a recorded pass\n"
        << saver->output();
    return saver;
  }

  // A second of the saver's life in which it may spend hardly any time at all, after a moment to
  // take a change in.
  static void expect_asleep(SaverProcess& saver, const char* what) {
    const auto settled = Clock::now() + 200ms;
    while (Clock::now() < settled) std::this_thread::sleep_for(10ms);
    const long before = saver.cpu_ticks();
    const auto second = Clock::now() + 1s;
    while (Clock::now() < second) std::this_thread::sleep_for(10ms);
    EXPECT_LE(saver.cpu_ticks() - before, sysconf(_SC_CLK_TCK) / 50) << what << ": busy while hidden";
  }
};
std::unique_ptr<RecordedRun> GivenWindow::run;

TEST(RootWindow, ShowsTheRecordedPicturesAt4By3WithBlackBars) {
  xtest::XServer server("1600x1000x24");
  XClient x(server.display());
  const RecordedRun run(21, 1500, space_keys(5));
  SaverProcess saver(server.display(), {"--root", "--seed", "21", "--screen", "5", "--cycle", "0", "--palette", "0"});
  const Area area = four_by_three_in(1600, 1000);
  ASSERT_EQ(area.x, 133);
  // The passes before the start screen stand are not shown.
  const auto pass = wait_for_pass(x, x.root(), area, run);
  ASSERT_TRUE(pass) << saver.output();
  EXPECT_GT(*pass, 5);
  const auto later = wait_for_pass(x, x.root(), area, run, [&](long p) { return p > *pass; });
  EXPECT_TRUE(later) << "the picture did not move on";
  kill(saver.pid(), SIGTERM);
  EXPECT_EQ(saver.wait_for_exit(5s), 128 + SIGTERM) << saver.output();
}

TEST_F(GivenWindow, FollowsTheWindowsSize) {
  auto saver = start();
  struct Case {
    int width, height;
  };
  for (const Case& c : std::vector<Case>{{1200, 600}, {640, 900}, {960, 720}}) {
    x.resize(window, c.width, c.height);
    EXPECT_TRUE(wait_for_pass(x, window, four_by_three_in(c.width, c.height), *run))
        << "not shown at 4:3 in " << c.width << " x " << c.height;
  }
}

TEST_F(GivenWindow, EndsOnSigtermWithinATenthOfASecondAndLeavesNothingBehind) {
  const long own_masks = x.event_masks(window);
  auto saver = start();
  EXPECT_NE(x.event_masks(window) & StructureNotifyMask, 0) << "the saver does not watch the window's size";
  EXPECT_EQ(x.event_masks(window) & (KeyPressMask | ButtonPressMask | PointerMotionMask), 0)
      << "the saver reads input in a window that is not its own";
  const auto sent = Clock::now();
  kill(saver->pid(), SIGTERM);
  const auto status = saver->wait_for_exit(5s);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent);
  EXPECT_EQ(status, 128 + SIGTERM) << "not ended by the signal\n" << saver->output();
  EXPECT_LT(took, 100ms);
  EXPECT_EQ(shared_segments_of(saver->pid()), 0) << "shared memory left behind";
  EXPECT_EQ(x.event_masks(window), own_masks) << "the window is gone, or still watched";
  EXPECT_EQ(saver->output(), "");
}

TEST_F(GivenWindow, EndsWhenTheWindowIsDestroyed) {
  auto saver = start();
  XDestroyWindow(x.display(), window);
  XSync(x.display(), False);
  EXPECT_EQ(saver->wait_for_exit(5s), 0) << saver->output();
}

TEST_F(GivenWindow, StopsAndGoesOnWithItsProcess) {
  auto saver = start();
  kill(saver->pid(), SIGSTOP);
  const auto end = Clock::now() + deadline;
  while (saver->state() != 'T' && Clock::now() < end) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(saver->state(), 'T');
  const auto stopped_at = wait_for_pass(x, window, area, *run);
  ASSERT_TRUE(stopped_at);
  const auto a_while = Clock::now() + 300ms;
  while (Clock::now() < a_while) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(run->pass_shown(x.shoot(window), area), stopped_at) << "the picture moved while stopped";
  kill(saver->pid(), SIGCONT);
  EXPECT_TRUE(wait_for_pass(x, window, area, *run, [&](long p) { return p > *stopped_at; }))
      << "the picture did not go on";
  kill(saver->pid(), SIGTERM);
  EXPECT_EQ(saver->wait_for_exit(5s), 128 + SIGTERM) << saver->output();
}

TEST_F(GivenWindow, IdlesWhileUnmappedOrCoveredAndGoesOnWhenSeenAgain) {
  auto saver = start();
  struct Case {
    const char* what;
    std::function<void()> hide, show;
  };
  Window cover = 0;
  const std::vector<Case> cases = {
      {"unmapped", [&] { XUnmapWindow(x.display(), window); }, [&] { XMapWindow(x.display(), window); }},
      {"covered", [&] { cover = x.make_window(1000, 800); }, [&] { XDestroyWindow(x.display(), cover); }},
  };
  for (const Case& c : cases) {
    c.hide();
    XSync(x.display(), False);
    expect_asleep(*saver, c.what);
    const long last = run->pass_shown(x.shoot(window), area).value_or(0);
    c.show();
    XSync(x.display(), False);
    EXPECT_TRUE(wait_for_pass(x, window, area, *run, [&](long p) { return p > last; }))
        << c.what << ": not shown again";
  }
  EXPECT_TRUE(saver->running());
}

// A settings dialog's preview lies inside the dialog: hiding the dialog hides the preview.
TEST_F(GivenWindow, IdlesUnderAnUnmappedParentAndGoesOnWhenItIsMappedAgain) {
  const Window preview = XCreateSimpleWindow(x.display(), window, 0, 0, 960, 720, 0, 0, 0);
  XMapWindow(x.display(), preview);
  XSync(x.display(), False);
  auto saver = start(preview, preview);
  XUnmapWindow(x.display(), window);
  XSync(x.display(), False);
  expect_asleep(*saver, "under an unmapped parent");
  const long last = run->pass_shown(x.shoot(preview), area).value_or(0);
  XMapWindow(x.display(), window);
  XSync(x.display(), False);
  EXPECT_TRUE(wait_for_pass(x, preview, area, *run, [&](long p) { return p > last; })) << "not shown again";
  EXPECT_TRUE(saver->running());
}

// X requests name places with signed 16-bit coordinates: in a window 65535 pixels wide the right bar
// starts where no request reaches. The picture is 1600 x 1200 there, from column 31967 (whole
// multiples of the picture's pixels, so that each shows pure); the window lies 31967 pixels left of
// a screen twice as wide, which shows the picture and the right bar beside it.
TEST(WideWindow, BlackBarsPastTheCoordinatesReach) {
  constexpr int width = 65535, height = 1200;
  const Area shown = four_by_three_in(width, height);
  ASSERT_EQ(shown.x, 31967);
  ASSERT_EQ(shown.width, 1600);
  xtest::XServer server("3200x1200x24");
  XClient x(server.display());
  const unsigned long white = WhitePixel(x.display(), DefaultScreen(x.display()));
  const Window wide = XCreateSimpleWindow(x.display(), x.root(), -shown.x, 0, width, height, 0, white, white);
  XMapWindow(x.display(), wide);
  XSync(x.display(), False);
  const RecordedRun run(3, 1500, space_keys(4));
  SaverProcess saver(server.display(), {"--window-id", hex(wide), "--seed", "3", "--screen", "4", "--cycle", "0",
                                        "--palette", "0"});
  // The whole screen black but for the picture.
  EXPECT_TRUE(wait_for_pass(x, x.root(), {0, 0, shown.width, shown.height}, run))
      << "the picture with black beside it never showed\n"
      << saver.output();
  EXPECT_TRUE(saver.running()) << saver.output();
}

TEST(LostDisplay, EndsWithStatusThreeAndOneLine) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--root"}, {}}) {
    auto server = std::make_unique<xtest::XServer>("1024x768x24");
    const std::string display = server->display();
    SaverProcess saver(display, args);
    {
      XClient x(display);  // gone before the server is
      const auto end = Clock::now() + deadline;
      while (Clock::now() < end && black_outside(x.shoot(x.root()), {0, 0, 0, 0})) std::this_thread::sleep_for(20ms);
    }
    server.reset();  // the X server ends under the running program
    EXPECT_EQ(saver.wait_for_exit(10s), 3) << (args.empty() ? "fullscreen" : args[0]);
    EXPECT_EQ(saver.output(), "wobblejar-saver: lost the connection to the display " + display + "\n");
  }
}

// The daemon's window in XSCREENSAVER_WINDOW, with --root as the daemon starts it: SPACE every
// cycle and p every palette period, counted from the last unshown pass, at 140 passes a second.
TEST(Schedule, StepsScreenAndPaletteAtTheirPasses) {
  constexpr long cycle = 140, palette = 280, start = 2, passes = 2400;
  std::string keys = space_keys(start);
  for (long pass = start + 1; pass <= passes; ++pass) {
    if ((pass - start) % cycle == 0) keys += "," + std::to_string(pass) + ":space";
    if ((pass - start) % palette == 0) keys += "," + std::to_string(pass + 1) + ":p";  // after the SPACE due with it
  }
  const RecordedRun run(11, passes, keys);
  xtest::XServer server;
  XClient x(server.display());
  const Window window = x.make_window(800, 600);
  const Area area = four_by_three_in(800, 600);
  SaverProcess saver(server.display(),
                     {"--root", "--seed", "11", "--screen", "2", "--cycle", "1", "--palette", "2", "--rate", "140"},
                     {"XSCREENSAVER_WINDOW=" + hex(window)});
  // Every picture shown is the recorder's of some pass, until past two screen and two palette steps.
  long seen = 0;
  const auto end = Clock::now() + 30s;
  while (seen <= 2 * palette + start + 1 && Clock::now() < end && saver.running()) {
    const Shot shot = x.shoot(window);
    if (!black_outside(shot, {0, 0, 0, 0})) {
      const auto pass = run.pass_shown(shot, area);
      ASSERT_TRUE(pass) << "a picture the recorder never made, after pass " << seen;
      seen = std::max(seen, *pass);
    }
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_GT(seen, 2 * palette + start + 1);
  const Shot root = x.shoot(x.root());
  EXPECT_TRUE(black_outside(root, {0, 0, 800, 600})) << "drew outside the daemon's window";
  kill(saver.pid(), SIGTERM);
  EXPECT_EQ(saver.wait_for_exit(5s), 128 + SIGTERM) << saver.output();
}

// Fullscreen, for idle daemons that only start a program.
struct Fullscreen : ::testing::Test {
  xtest::XServer server{"1024x768x24"};
  XClient x{server.display()};

  std::string xdotool(const std::string& command) const {
    const std::string line = "DISPLAY=" + server.display() + " xdotool " + command + " >/dev/null 2>&1";
    return std::system(line.c_str()) == 0 ? "" : "xdotool " + command + " failed";
  }

  // Started, and drawing over the whole root window.
  std::unique_ptr<SaverProcess> start() {
    auto saver = std::make_unique<SaverProcess>(server.display(), std::vector<std::string>{"--seed", "5"});
    const auto end = Clock::now() + deadline;
    while (Clock::now() < end && black_outside(x.shoot(x.root()), {0, 0, 0, 0})) std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(black_outside(x.shoot(x.root()), {0, 0, 0, 0})) << saver->output();
    return saver;
  }
};

TEST_F(Fullscreen, EndsOnAKeyAClickOrAMovePastTheJitter) {
  for (const std::string action : {"key x", "click 1", "mousemove_relative 20 0"}) {
    auto saver = start();
    // Input in the first moments after start is ignored: it is given again until the run ends.
    std::optional<int> status;
    const auto end = Clock::now() + deadline;
    while (!status && Clock::now() < end) {
      xdotool(action);
      status = saver->wait_for_exit(100ms);
    }
    EXPECT_EQ(status, 0) << action << "\n" << saver->output();
  }
}

TEST_F(Fullscreen, KeepsRunningThroughAOnePixelJitter) {
  auto saver = start();
  const auto end = Clock::now() + 1500ms;  // well past the first moments
  for (int step = 0; Clock::now() < end; ++step) {
    xdotool(step % 2 ? "mousemove_relative -- -1 -1" : "mousemove_relative 1 1");
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(saver->running()) << "ended on a jitter\n" << saver->output();
  xdotool("mousemove_relative 30 30");
  EXPECT_EQ(saver->wait_for_exit(5s), 0) << saver->output();
}

TEST_F(Fullscreen, IdlesWhileCoveredAndGoesOnWhenUncovered) {
  auto saver = start();
  const Window cover = x.make_window(1100, 900);
  // Time to take the change in, then a second in which it may spend hardly any time at all.
  const auto settled = Clock::now() + 200ms;
  while (Clock::now() < settled) std::this_thread::sleep_for(10ms);
  const long before = saver->cpu_ticks();
  const auto second = Clock::now() + 1s;
  while (Clock::now() < second) std::this_thread::sleep_for(10ms);
  EXPECT_LE(saver->cpu_ticks() - before, sysconf(_SC_CLK_TCK) / 50) << "busy while covered";
  XDestroyWindow(x.display(), cover);
  XSync(x.display(), False);
  const Shot first = x.shoot(x.root());
  const auto end = Clock::now() + deadline;
  bool moved = false;
  while (!moved && Clock::now() < end) {
    moved = x.shoot(x.root()).rgb != first.rgb;
    if (!moved) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(moved) << "not drawn again once uncovered";
  EXPECT_TRUE(saver->running());
}

TEST(Options, BadOnesGetOneLineAndStatusTwo) {
  xtest::XServer server;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--cycle", "x"}, {"--window-id", "0"}, {"--bogus"}, {"stray"}}) {
    SaverProcess saver(server.display(), args);
    EXPECT_EQ(saver.wait_for_exit(5s), 2) << args[0];
    const std::string output = saver.output();
    EXPECT_EQ(output.rfind("wobblejar-saver: ", 0), 0u) << output;
    EXPECT_NE(output.find("Try 'wobblejar-saver --help'"), std::string::npos) << output;
  }
  SaverProcess bad_variable(server.display(), {"--root"}, {"XSCREENSAVER_WINDOW=window"});
  EXPECT_EQ(bad_variable.wait_for_exit(5s), 2);
  EXPECT_EQ(bad_variable.output().rfind("wobblejar-saver: XSCREENSAVER_WINDOW='window' is not a window id\n", 0), 0u)
      << bad_variable.output();
  SaverProcess no_window(server.display(), {"--window-id", "0x7fffff"});
  EXPECT_EQ(no_window.wait_for_exit(5s), 1);
  EXPECT_EQ(no_window.output(), "wobblejar-saver: there is no window 0x7fffff\n");
}

}  // namespace
}  // namespace wj::savertest
