// The window under a virtual X server, as a person sees and uses it: the help text, the start key,
// the picture at 4:3 with black bars, SPACE and p, and every way of ending the run.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "x_session.h"

namespace wj::xtest {
namespace {

constexpr const char* title = "Wobblejar prototype, 5/99";

bool grey(std::uint32_t p) { return (p >> 16 & 0xFF) == (p >> 8 & 0xFF) && (p >> 8 & 0xFF) == (p & 0xFF); }

struct Area {
  int x0, y0, x1, y1;  // x0 <= x < x1, y0 <= y < y1
};

long count_if_in(const Image& image, Area area, bool (*want)(std::uint32_t)) {
  long n = 0;
  for (int y = std::max(0, area.y0); y < std::min(image.height, area.y1); ++y) {
    for (int x = std::max(0, area.x0); x < std::min(image.width, area.x1); ++x) n += want(image.at(x, y));
  }
  return n;
}

bool lit(std::uint32_t p) { return p != 0; }

std::set<std::uint32_t> colours_of(const Image& image) {
  std::set<std::uint32_t> colours;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) colours.insert(image.at(x, y));
  }
  return colours;
}

// The picture, not the text screen: many colours that are not grey.
bool picture_shown(const Image& image) {
  int coloured = 0;
  for (std::uint32_t c : colours_of(image)) coloured += !grey(c);
  return coloured >= 16;
}

// Share of shot's lit pixels whose colour also appears in before: near 1 under the same palette.
double colours_kept(const Image& before, const Image& shot) {
  const std::set<std::uint32_t> old = colours_of(before);
  long kept = 0, all = 0;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const std::uint32_t p = shot.at(x, y);
      if (!p) continue;
      ++all;
      kept += old.count(p);
    }
  }
  return all ? static_cast<double>(kept) / static_cast<double>(all) : 1.0;
}

double lit_share(const Image& image) {
  return static_cast<double>(count_if_in(image, {0, 0, image.width, image.height}, lit)) /
         (static_cast<double>(image.width) * image.height);
}

// The text screen at 960 x 720: cells of 12 x 28.8 pixels. Each row's lit pixels must start in
// the cell of its first character and end in the cell of its last; empty rows stay black.
void expect_text_rows(const Image& image, const std::vector<std::string>& rows) {
  ASSERT_EQ(image.width, 960);
  ASSERT_EQ(image.height, 720);
  for (int row = 0; row < 25; ++row) {
    const std::string text = row < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(row)] : "";
    const int top = static_cast<int>(std::ceil(row * 28.8)), bottom = static_cast<int>((row + 1) * 28.8);
    int left = 960, right = -1;
    for (int y = top; y < bottom; ++y) {
      for (int x = 0; x < 960; ++x) {
        const std::uint32_t p = image.at(x, y);
        if (!grey(p)) ADD_FAILURE() << "text in colour at " << x << ", " << y;
        if ((p & 0xFF) < 0x40) continue;
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
      EXPECT_EQ(right, -1) << "row " << row << " should be empty";
      continue;
    }
    const auto last = static_cast<int>(text.find_last_not_of(' '));
    EXPECT_GE(left, static_cast<int>(first) * 12) << "row " << row << ": " << text;
    EXPECT_LT(left, static_cast<int>(first + 1) * 12) << "row " << row << ": " << text;
    EXPECT_GE(right, last * 12) << "row " << row << ": " << text;
    EXPECT_LT(right, (last + 1) * 12) << "row " << row << ": " << text;
  }
}

const std::vector<std::string> help_rows = {
    "",
    title,
    "  -use SPACE to change screens (there are eight)",
    "  -use P to change palettes (there are tons)",
    "  -use ESC to exit.",
    "",
    "Press a key to start...",
};

bool help_shown(const Image& image) {
  // Row 6 ("Press a key...") is the last written: once it is lit, the help is complete.
  return image.width == 960 && count_if_in(image, {0, 173, 960, 201}, lit) > 0;
}

class WindowEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char name[] = "/tmp/wobblejar-window-XXXXXX";
    directory_ = mkdtemp(name);
    server_ = new XServer();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
    std::filesystem::remove_all(directory_);
  }

  std::unique_ptr<Program> start(std::vector<std::string> environment = {}) {
    environment.push_back("WOBBLEJAR_OUTPUT=window");
    const std::string out = directory_ + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                            ".out";
    auto program = std::make_unique<Program>(std::string(WJ_BUILD_DIR) + "/wobblejar", *server_, environment, out);
    EXPECT_TRUE(program->find_window()) << "no window appeared";
    return program;
  }

  static XServer* server_;
  static std::string directory_;  // standard output and screenshots of this run of the tests
};

XServer* WindowEndToEnd::server_ = nullptr;
std::string WindowEndToEnd::directory_;

// The title line stands after the help text, once, at the end of standard output.
void expect_output_of_a_whole_run(const std::string& output) {
  std::string help;
  for (const std::string& row : help_rows) help += row + "\n";
  EXPECT_EQ(output, help + title + "\n");
}

// Mean share of lit pixels over a few shots.
double mean_lit_share(Program& program, int shots) {
  double sum = 0;
  for (int i = 0; i < shots; ++i) sum += lit_share(program.screenshot());
  return sum / shots;
}

TEST_F(WindowEndToEnd, HelpTextThenThePictureThenSpaceAndPThenEscEndsTheRun) {
  auto program = start();
  const auto help = program->wait_for_screen(help_shown);
  ASSERT_TRUE(help) << "help text never showed";
  expect_text_rows(*help, help_rows);
  EXPECT_FALSE(picture_shown(*help));

  // The fullscreen keys type nothing: the help stays up until a real key.
  program->type("F11");
  program->type("F11");
  program->type("alt+Return");
  program->type("alt+Return");
  EXPECT_FALSE(program->wait_for_screen(picture_shown, 1s)) << "a fullscreen key started the run";

  program->type("Return");
  ASSERT_TRUE(program->wait_for_screen(picture_shown)) << "the start key did not start the picture";

  // Four SPACEs reach screen 4, which draws 14 of the 70 blobs, as rings: far less of the picture lit.
  // (Before any p: the initial palette keeps index 0 black, so lit pixels are the blobs.)
  const double lit_before = mean_lit_share(*program, 3);
  EXPECT_GT(lit_before, 0.2);
  for (int i = 0; i < 4; ++i) program->type("space");
  EXPECT_TRUE(program->wait_for_screen([&](const Image& shot) { return lit_share(shot) < lit_before / 2; }, 5s))
      << "SPACE did not change the screen";
  EXPECT_TRUE(program->running()) << "SPACE ended the run";

  // p: a new palette, so the colours on show change. A random palette may repeat the last one,
  // hence a few tries; under one palette nearly every colour of one shot is in the next.
  bool recoloured = false;
  for (int attempt = 0; attempt < 3 && !recoloured; ++attempt) {
    const Image before = program->screenshot();
    EXPECT_GT(colours_kept(before, program->screenshot()), 0.8) << "colours changed without p";
    program->type("p");
    recoloured = program->wait_for_screen([&](const Image& shot) { return colours_kept(before, shot) < 0.3; }, 3s)
                     .has_value();
  }
  EXPECT_TRUE(recoloured) << "p never changed the colours";

  program->type("Escape");
  EXPECT_EQ(program->wait_for_exit(), 0);
  expect_output_of_a_whole_run(program->output());
}

TEST_F(WindowEndToEnd, PictureStaysFourByThreeWithBlackBarsAtAnyWindowSize) {
  auto program = start();
  ASSERT_TRUE(program->wait_for_screen(help_shown));
  // The text screen too, while the program waits for the start key: the title's W moves right
  // by the 120-pixel bar, and the bars stay black.
  program->resize(1200, 720);
  EXPECT_TRUE(program->wait_for_screen([](const Image& shot) {
    return shot.width == 1200 && count_if_in(shot, {0, 0, 120, 720}, lit) == 0 &&
           count_if_in(shot, {1080, 0, 1200, 720}, lit) == 0 && count_if_in(shot, {120, 29, 132, 57}, lit) > 0;
  })) << "the text screen did not follow the new window size";
  program->type("Return");
  ASSERT_TRUE(program->wait_for_screen(picture_shown));
  const struct {
    int width, height;
    Area shown;
  } sizes[] = {
      {1200, 720, {120, 0, 1080, 720}},  // wide: bars left and right
      {800, 800, {0, 100, 800, 700}},    // tall: bars above and below
      {960, 720, {0, 0, 960, 720}},      // back to the default: no bars
  };
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    program->resize(size.width, size.height);
    ASSERT_TRUE(program->wait_for_screen([&](const Image& shot) {
      return shot.width == size.width && shot.height == size.height && picture_shown(shot);
    })) << "the window did not take the new size";
    // Blobs move on; over a second of shots their lit pixels fill the 4:3 rectangle, never the bars.
    Area seen{size.width, size.height, 0, 0};
    for (int i = 0; i < 10; ++i) {
      const Image shot = program->screenshot();
      if (shot.width != size.width || shot.height != size.height) continue;
      const long outside = count_if_in(shot, {0, 0, size.width, size.height}, lit) -
                           count_if_in(shot, size.shown, lit);
      EXPECT_EQ(outside, 0) << "lit pixels in the black bars";
      for (int y = 0; y < shot.height; y += 2) {
        for (int x = 0; x < shot.width; x += 2) {
          if (!shot.at(x, y)) continue;
          seen = {std::min(seen.x0, x), std::min(seen.y0, y), std::max(seen.x1, x), std::max(seen.y1, y)};
        }
      }
    }
    const int w = size.shown.x1 - size.shown.x0, h = size.shown.y1 - size.shown.y0;
    EXPECT_LT(seen.x0, size.shown.x0 + w / 8);
    EXPECT_GT(seen.x1, size.shown.x1 - w / 8);
    EXPECT_LT(seen.y0, size.shown.y0 + h / 8);
    EXPECT_GT(seen.y1, size.shown.y1 - h / 8);
  }
  // At 960 x 720 each picture pixel is three window pixels wide: crisp, no smoothing across.
  const Image shot = program->screenshot();
  ASSERT_EQ(shot.width, 960);
  long blurred = 0;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; x += 3) blurred += shot.at(x, y) != shot.at(x + 1, y) || shot.at(x, y) != shot.at(x + 2, y);
  }
  EXPECT_EQ(blurred, 0);
  program->type("Escape");
  EXPECT_EQ(program->wait_for_exit(), 0);
}

// Closing the window is Esc: the run goes through its own shutdown and writes the title line,
// whether it is still waiting for the start key or already showing the picture.
TEST_F(WindowEndToEnd, ClosingTheWindowEndsTheRunLikeEsc) {
  for (const bool started : {false, true}) {
    SCOPED_TRACE(started ? "close during the picture" : "close at the help text");
    auto program = start();
    ASSERT_TRUE(program->wait_for_screen(help_shown));
    if (started) {
      program->type("Return");
      ASSERT_TRUE(program->wait_for_screen(picture_shown));
    }
    program->request_close();
    EXPECT_EQ(program->wait_for_exit(10s), 0);
    expect_output_of_a_whole_run(program->output());
  }
}

// A stop signal closes the window at once and the program then ends by that signal, as the
// terminal does, so a shell sees 128 + the signal; nothing is written after the help text.
TEST_F(WindowEndToEnd, AStopSignalClosesTheWindowAndEndsTheProgramByIt) {
  const struct {
    const char* what;
    bool started;
    int signal;
  } cases[] = {
      {"SIGINT during the picture", true, SIGINT},
      {"SIGTERM at the help text", false, SIGTERM},
      {"SIGHUP during the picture", true, SIGHUP},
  };
  std::string help;
  for (const std::string& row : help_rows) help += row + "\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto program = start();
    ASSERT_TRUE(program->wait_for_screen(help_shown));
    if (c.started) {
      program->type("Return");
      ASSERT_TRUE(program->wait_for_screen(picture_shown));
    }
    kill(program->pid(), c.signal);
    EXPECT_EQ(program->wait_for_exit(10s), 128 + c.signal);
    EXPECT_EQ(program->output(), help);
    EXPECT_EQ(program->errors(), "");
  }
}

TEST_F(WindowEndToEnd, LosingTheDisplayEndsTheProgramAtOnceWithItsOwnStatusAndOneLine) {
  auto own_server = std::make_unique<XServer>();
  const std::string display = own_server->display();
  Program program(std::string(WJ_BUILD_DIR) + "/wobblejar", *own_server, {"WOBBLEJAR_OUTPUT=window"},
                  directory_ + "/display-lost.out");
  ASSERT_TRUE(program.find_window());
  ASSERT_TRUE(program.wait_for_screen(help_shown));
  program.type("Return");
  ASSERT_TRUE(program.wait_for_screen(picture_shown));
  own_server.reset();  // the X server goes away under the running program
  const std::optional<int> status = program.wait_for_exit(10s);
  ASSERT_TRUE(status) << "the program went on without its display";
  EXPECT_EQ(*status, 3) << "not the status of a lost display";
  EXPECT_EQ(program.errors(), "wobblejar: lost the connection to the display " + display + "\n");
}

}  // namespace
}  // namespace wj::xtest
