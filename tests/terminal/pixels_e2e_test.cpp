// The kitty and sixel pictures as a person sees them: wobblejar in kitty and in xterm (VT340
// mode, sixel) on a private virtual X server, with a fixed seed; and the half blocks' shape in kitty. The program picks the mode
// itself from the terminal's answers; once it is stopped the picture on the screen is compared,
// pixel for pixel where the picture has detail, with the recorder's PNG of the same pass, found
// among the passes the recorder wrote for that seed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/x_server.h"

namespace wj::xtest {
namespace {

constexpr const char* seed = "4321";
constexpr int recorded_passes = 1500;  // at 70 passes a second: over twenty seconds
constexpr std::uint32_t background = 0x204060;  // no palette of the run has it: red is never below blue
constexpr const char* background_name = "#204060";

int channel_difference(std::uint32_t a, std::uint32_t b) {
  int worst = 0;
  for (int shift : {0, 8, 16}) {
    worst = std::max(worst, std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)));
  }
  return worst;
}

struct Box {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int width() const { return x1 - x0; }
  int height() const { return y1 - y0; }
};

// The picture on the screen: where the terminal's background is not.
Box picture_box(const Image& shot) {
  Box box{shot.width, shot.height, 0, 0};
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      if (channel_difference(shot.at(x, y), background) <= 8) continue;
      box.x0 = std::min(box.x0, x);
      box.y0 = std::min(box.y0, y);
      box.x1 = std::max(box.x1, x + 1);
      box.y1 = std::max(box.y1, y + 1);
    }
  }
  return box;
}

// Of the picture's pixels that differ from a neighbour (where half blocks or a blurred copy would
// show a mix), the share the screen shows within a small tolerance, at the pixel's centre.
double detail_match(const Image& picture, const Image& shot, const Box& box) {
  long details = 0, matched = 0;
  for (int y = 1; y + 1 < picture.height; ++y) {
    for (int x = 1; x + 1 < picture.width; ++x) {
      const std::uint32_t p = picture.at(x, y);
      if (p == picture.at(x - 1, y) && p == picture.at(x + 1, y) && p == picture.at(x, y - 1) &&
          p == picture.at(x, y + 1)) {
        continue;
      }
      ++details;
      const int sx = box.x0 + static_cast<int>((x + 0.5) * box.width() / picture.width);
      const int sy = box.y0 + static_cast<int>((y + 0.5) * box.height() / picture.height);
      matched += channel_difference(shot.at(sx, sy), p) <= 12;
    }
  }
  return details == 0 ? 0 : static_cast<double>(matched) / static_cast<double>(details);
}

class PixelTerminal : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    shots_ = new std::string(std::filesystem::temp_directory_path() / ("wj-pixels-" + std::to_string(getpid())));
    std::filesystem::create_directories(*shots_);
    const std::string command = std::string(WJ_BUILD_DIR) + "/wobblejar-record --seed " + seed + " --passes " +
                                std::to_string(recorded_passes) + " " + *shots_ + "/%05d.png";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*shots_);
    delete shots_;
  }
  void TearDown() override {
    if (program_ > 0) kill(program_, SIGKILL);
    if (terminal_ > 0) {
      kill(terminal_, SIGKILL);
      waitpid(terminal_, nullptr, 0);
    }
  }

  std::string x(const std::string& command) { return run_capture("DISPLAY=" + server_.display() + " " + command + " 2>/dev/null"); }

  // Starts the terminal with wobblejar in it; the wrapper notes wobblejar's pid.
  void start(std::vector<std::string> terminal, const std::vector<std::string>& extra_environment) {
    pid_file_ = *shots_ + "/pid-" + terminal[0];
    std::remove(pid_file_.c_str());  // an earlier test's, in the same terminal, names a program gone
    // The terminal stays open a while after the end, so the screen can be looked at.
    const std::string inner = "sh -c 'echo $$ > " + pid_file_ + "; exec " + std::string(WJ_BUILD_DIR) +
                              "/wobblejar'; sleep 60";
    terminal.insert(terminal.end(), {"sh", "-c", inner});
    std::vector<std::string> environment = environment_without(
        {"WOBBLEJAR_", "DISPLAY=", "TMUX", "COLORTERM=", "TERM="},
        {"DISPLAY=" + server_.display(), "WOBBLEJAR_OUTPUT=terminal", std::string("WOBBLEJAR_SEED=") + seed,
         "LIBGL_ALWAYS_SOFTWARE=1"});
    environment.insert(environment.end(), extra_environment.begin(), extra_environment.end());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int failed = posix_spawnp(&terminal_, terminal[0].c_str(), &actions, nullptr, c_strings(terminal).data(),
                                    c_strings(environment).data());
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(failed, 0) << "cannot start " << terminal[0];
  }

  Image screenshot() {
    const std::string path = *shots_ + "/screen.png";
    Image image;
    const auto deadline = Clock::now() + 10s;
    do {
      std::remove(path.c_str());
      x("timeout 10 import -window " + window_ + " png:" + path);
      image = decode_png(path);
    } while (image.width == 0 && Clock::now() < deadline);
    return image;
  }

  // Once the help text shows, the start key; then the picture: most of the window is no longer the
  // background. Any later key would end the run, so the key is typed once.
  bool start_picture() {
    const auto deadline = Clock::now() + 60s;
    bool typed = false;
    while (Clock::now() < deadline) {
      if (program_ <= 0) {
        std::ifstream in(pid_file_);
        in >> program_;
      }
      if (window_.empty()) {
        std::istringstream ids(x("xdotool search --onlyvisible --pid " + std::to_string(terminal_)));
        ids >> window_;
      }
      if (program_ > 0 && !window_.empty()) {
        const Box box = picture_box(screenshot());
        if (!typed && box.width() > 0) {
          x("xdotool mousemove --window " + window_ + " 100 100");
          x("xdotool key x");
          typed = true;
        }
        if (box.width() > 300 && box.height() > 200) return true;
      }
      std::this_thread::sleep_for(300ms);
    }
    return false;
  }

  // Waits until the screen shows a change from one screenshot to the next: the animation runs.
  bool wait_for_motion() {
    Image last = screenshot();
    const auto deadline = Clock::now() + 20s;
    while (Clock::now() < deadline) {
      std::this_thread::sleep_for(100ms);
      Image shot = screenshot();
      if (shot.rgb != last.rgb) return true;
      last = std::move(shot);
    }
    return false;
  }

  // Stops wobblejar and waits for the screen to hold still.
  std::optional<Image> stopped_picture() {
    kill(program_, SIGSTOP);
    Image last = screenshot();
    const auto deadline = Clock::now() + 20s;
    while (Clock::now() < deadline) {
      std::this_thread::sleep_for(300ms);
      Image shot = screenshot();
      if (shot.rgb == last.rgb) return shot;
      last = std::move(shot);
    }
    return std::nullopt;
  }

  struct Match {
    int pass = 0;
    double share = 0;
  };
  Match best_pass(const Image& shot) {
    const Box box = picture_box(shot);
    Match best;
    for (int pass = 1; pass <= recorded_passes; ++pass) {
      char name[16];
      std::snprintf(name, sizeof name, "/%05d.png", pass);
      const Image picture = decode_png(*shots_ + name);
      const double share = detail_match(picture, shot, box);
      if (share > best.share) best = {pass, share};
    }
    return best;
  }

  void expect_the_recorded_picture(std::vector<std::string> terminal, const std::vector<std::string>& environment) {
    start(std::move(terminal), environment);
    ASSERT_TRUE(start_picture()) << "no picture";
    // A stop can fall while the terminal is still drawing a frame (a sixel frame is drawn band by
    // band), so the picture is looked at after a few stops, and the best look counts.
    std::optional<Image> shot;
    Match match;
    for (int look = 0; look < 4 && match.share <= 0.95; ++look) {
      ASSERT_TRUE(wait_for_motion()) << "the picture does not move";
      std::optional<Image> still = stopped_picture();
      ASSERT_TRUE(still) << "the screen did not hold still";
      const Match this_look = best_pass(*still);
      if (this_look.share > match.share) {
        match = this_look;
        shot = std::move(still);
      }
      kill(program_, SIGCONT);
    }
    const Box box = picture_box(*shot);
    EXPECT_NEAR(static_cast<double>(box.width()) / box.height(), 4.0 / 3.0, 0.05);
    EXPECT_GT(match.share, 0.95) << "best pass " << match.pass;
    EXPECT_GT(match.pass, 1);
    EXPECT_LT(match.pass, recorded_passes);
    ASSERT_TRUE(wait_for_motion()) << "the picture does not move again";  // frames on the way when Esc comes
    x("xdotool key Escape");
    const auto deadline = Clock::now() + 10s;
    while (kill(program_, 0) == 0 && Clock::now() < deadline) std::this_thread::sleep_for(50ms);
    EXPECT_NE(kill(program_, 0), 0) << "Esc did not end the program";
    program_ = -1;
    // The main screen is back with its text, and no picture is left on it: a frame cut short on
    // the way out must not swallow the restore.
    bool picture_gone = false;
    const auto restored_by = Clock::now() + 10s;
    while (!picture_gone && Clock::now() < restored_by) {
      const Image screen = screenshot();
      long lit = 0;
      for (int y = 0; y < screen.height; ++y) {
        for (int xx = 0; xx < screen.width; ++xx) lit += channel_difference(screen.at(xx, y), background) > 8;
      }
      picture_gone = lit > 0 && lit * 20 < static_cast<long>(screen.width) * screen.height;
      if (!picture_gone) std::this_thread::sleep_for(200ms);
    }
    EXPECT_TRUE(picture_gone) << "the picture stayed on the screen after the end";
  }

  static std::string* shots_;
  XServer server_;
  pid_t terminal_ = -1, program_ = -1;
  std::string pid_file_;
  std::string window_;  // the terminal's X window
};

std::string* PixelTerminal::shots_ = nullptr;

TEST_F(PixelTerminal, KittyShowsTheRecordedPictureAsAKittyImage) {
  expect_the_recorded_picture({"kitty", "--config", "NONE", "-o", std::string("background=") + background_name,
                               "-o", "font_size=10", "-o", "remember_window_size=no", "-o",
                               "initial_window_width=800", "-o", "initial_window_height=600"},
                              {});
}

// kitty's cells are far from twice as tall as wide (11 x 22 pixels at this font size, more at others):
// the half-block picture is still 4:3 on the screen, fitted to the cell size kitty tells.
TEST_F(PixelTerminal, KittyHalfBlocksAreFourToThreeOnTheScreen) {
  start({"kitty", "--config", "NONE", "-o", std::string("background=") + background_name, "-o", "font_size=10", "-o",
         "remember_window_size=no", "-o", "initial_window_width=952", "-o", "initial_window_height=778"},
        {"WOBBLEJAR_TERMINAL_GRAPHICS=cells", "COLORTERM=truecolor"});
  ASSERT_TRUE(start_picture()) << "no picture";
  ASSERT_TRUE(wait_for_motion()) << "the picture does not move";
  const std::optional<Image> still = stopped_picture();
  ASSERT_TRUE(still) << "the screen did not hold still";
  const Box box = picture_box(*still);
  std::printf("half blocks in kitty: %d x %d pixels\n", box.width(), box.height());
  EXPECT_NEAR(static_cast<double>(box.width()) / box.height(), 4.0 / 3.0, 0.03)
      << box.width() << " x " << box.height();
  kill(program_, SIGCONT);
  x("xdotool key Escape");
  const auto deadline = Clock::now() + 10s;
  while (kill(program_, 0) == 0 && Clock::now() < deadline) std::this_thread::sleep_for(50ms);
  EXPECT_NE(kill(program_, 0), 0) << "Esc did not end the program";
  program_ = -1;
}

TEST_F(PixelTerminal, XtermInVt340ModeShowsTheRecordedPictureAsSixel) {
  expect_the_recorded_picture({"xterm", "-ti", "vt340", "-bg", background_name, "-fg", "white", "-geometry",
                               "80x30+0+0", "-fa", "Monospace", "-fs", "10", "-e"},
                              {});
}

}  // namespace
}  // namespace wj::xtest
