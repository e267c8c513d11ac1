// wobblejar-saver started without a window, as idle daemons start a program, on displays of more
// than one screen: a window over each monitor of every X screen, each showing the recorded picture at
// 4:3 with black around it, and input on any of them ending the run; the same under a window manager
// that ignores fullscreen requests.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "saver_harness.h"
#include "support/x_server.h"

namespace wj::savertest {
namespace {

constexpr auto deadline = 20s;
constexpr std::uint32_t seed = 5;

// The saver's arguments for a still run that the recorder's run of the same seed matches.
const std::vector<std::string> still_run{"--seed", "5", "--screen", "0", "--cycle", "0", "--palette", "0"};

const RecordedRun& recorded() {
  static const RecordedRun run(seed, 1500, "");
  return run;
}

std::string run_on(const std::string& display, const std::string& command) {
  const std::string line = "DISPLAY=" + display + " " + command + " >/dev/null 2>&1";
  return std::system(line.c_str()) == 0 ? "" : command + " failed";
}

// One screen's 4:3 areas, each showing a recorded pass, and black elsewhere on it.
bool shows_pictures(const Shot& shot, const std::vector<Area>& areas) {
  for (const Area& area : areas) {
    if (!recorded().pass_shown(shot, area)) return false;
  }
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      bool inside = false;
      for (const Area& a : areas) inside = inside || (x >= a.x && x < a.x + a.width && y >= a.y && y < a.y + a.height);
      if (!inside && shot.at(x, y) != 0) return false;
    }
  }
  return true;
}

bool wait_for_pictures(XClient& x, const std::vector<std::vector<Area>>& areas_of_screen) {
  const auto end = Clock::now() + deadline;
  while (Clock::now() < end) {
    bool all = true;
    for (std::size_t screen = 0; all && screen < areas_of_screen.size(); ++screen) {
      all = shows_pictures(x.shoot(RootWindow(x.display(), static_cast<int>(screen))), areas_of_screen[screen]);
    }
    if (all) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// Input given again and again, alternating between two forms, until the run ends (input in the
// first moments after start is ignored).
std::optional<int> end_by(const std::string& display, SaverProcess& saver, const std::string& first,
                          const std::string& second) {
  std::optional<int> status;
  const auto end = Clock::now() + deadline;
  for (int step = 0; !status && Clock::now() < end; ++step) {
    run_on(display, "xdotool " + (step % 2 ? second : first));
    status = saver.wait_for_exit(100ms);
  }
  return status;
}

TEST(OwnWindows, EveryScreenAndMonitorItsOwnPictureAndInputOnAnyEndsTheRun) {
  struct Case {
    const char* what;
    std::vector<std::string> screens;
    std::vector<std::string> set_up;                 // commands run on the display first
    std::vector<std::vector<Area>> areas_of_screen;  // where each X screen shows a picture
    std::string input, again;                        // xdotool commands that end the run
  };
  const std::vector<Case> cases = {
      {"two X screens, the pointer moved onto the second",
       {"1280x1024x24", "1024x768x24"},
       {},
       {{{0, 32, 1280, 960}}, {{0, 0, 1024, 768}}},
       "mousemove --screen 1 100 100",
       "mousemove --screen 1 600 400"},
      {"two X screens, a click on the second",
       {"1280x1024x24", "1024x768x24"},
       {},
       {{{0, 32, 1280, 960}}, {{0, 0, 1024, 768}}},
       "mousemove --screen 1 300 300 click 1",
       "click 1"},
      {"two monitors side by side on one screen, a click on the right one",
       {"1280x768x24"},
       {"xrandr --setmonitor left 640/169x768/203+0+0 screen", "xrandr --setmonitor right 640/169x768/203+640+0 none"},
       {{{0, 144, 640, 480}, {640, 144, 640, 480}}},
       "mousemove 900 400 click 1",
       "click 1"},
  };
  for (const Case& c : cases) {
    xtest::XServer server(c.screens);
    XClient x(server.display());
    for (const std::string& command : c.set_up) ASSERT_EQ(run_on(server.display(), command), "") << c.what;
    SaverProcess saver(server.display(), still_run);
    EXPECT_TRUE(wait_for_pictures(x, c.areas_of_screen)) << c.what << ": not every monitor shows the picture\n"
                                                         << saver.output();
    EXPECT_EQ(end_by(server.display(), saver, c.input, c.again), 0) << c.what << "\n" << saver.output();
  }
}

// A tablet, a touch screen or a remote desktop places the pointer; a mouse moves it. Either, once,
// well after start, ends the run.
TEST(OwnWindows, EndOnAbsoluteAndRelativeMotionAlike) {
  for (const std::string move : {"mousemove 700 700", "mousemove_relative 20 0"}) {
    xtest::XServer server("1024x768x24");
    XClient x(server.display());
    ASSERT_EQ(run_on(server.display(), "xdotool mousemove 500 500"), "");
    SaverProcess saver(server.display(), still_run);
    ASSERT_TRUE(wait_for_pictures(x, {{{0, 0, 1024, 768}}})) << saver.output();
    const auto settled = Clock::now() + 1s;
    while (Clock::now() < settled) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(saver.running()) << saver.output();
    ASSERT_EQ(run_on(server.display(), "xdotool " + move), "");
    EXPECT_EQ(saver.wait_for_exit(5s), 0) << move << "\n" << saver.output();
  }
}

// twm does not take fullscreen requests: a managed window would get a title bar and lose its bottom.
TEST(OwnWindows, CoverTheScreenUnderAWindowManagerThatIgnoresFullscreen) {
  xtest::XServer server("1024x768x24");
  XClient x(server.display());
  const std::vector<std::string> environment = xtest::environment_without(xtest::session_entries,
                                                                          {"DISPLAY=" + server.display()});
  // Its fonts named as the server has them: the one built in.
  const std::string settings = testing::TempDir() + "twmrc";
  std::FILE* file = std::fopen(settings.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs("TitleFont \"fixed\"\nResizeFont \"fixed\"\nMenuFont \"fixed\"\nIconFont \"fixed\"\n"
             "IconManagerFont \"fixed\"\n", file);
  std::fclose(file);
  const pid_t twm = xtest::start_program("/usr/bin/twm", {"twm", "-f", settings}, environment, "/dev/null");
  // A window manager selects redirection on the root window.
  const auto end = Clock::now() + deadline;
  while ((x.event_masks(x.root()) & SubstructureRedirectMask) == 0 && Clock::now() < end) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_NE(x.event_masks(x.root()) & SubstructureRedirectMask, 0) << "twm did not start";
  {
    SaverProcess saver(server.display(), still_run);
    EXPECT_TRUE(wait_for_pictures(x, {{{0, 0, 1024, 768}}})) << "the picture does not cover the screen\n"
                                                             << saver.output();
    EXPECT_EQ(end_by(server.display(), saver, "key x", "key y"), 0) << saver.output();
  }
  kill(twm, SIGTERM);
  waitpid(twm, nullptr, 0);
}

}  // namespace
}  // namespace wj::savertest
