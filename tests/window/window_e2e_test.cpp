// The window under a virtual X server, as a person sees and uses it: the help text, the start key,
// the picture at 4:3 with black bars, SPACE and p, and every way of ending the run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <functional>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "x_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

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

// Blocks of width x height pixels, from the top-left, that are not one flat colour: 0 where each
// picture pixel is shown as such a block.
long blurred_blocks(const Image& image, int width, int height) {
  long blurred = 0;
  for (int y = 0; y + height <= image.height; y += height) {
    for (int x = 0; x + width <= image.width; x += width) {
      bool flat = true;
      for (int dy = 0; dy < height; ++dy) {
        for (int dx = 0; dx < width; ++dx) flat = flat && image.at(x + dx, y + dy) == image.at(x, y);
      }
      blurred += !flat;
    }
  }
  return blurred;
}

// The largest difference of one colour component between two shots of the same size.
int largest_difference(const Image& a, const Image& b) {
  int largest = 0;
  for (std::size_t i = 0; i < a.rgb.size() && i < b.rgb.size(); ++i) {
    largest = std::max(largest, std::abs(static_cast<int>(a.rgb[i]) - static_cast<int>(b.rgb[i])));
  }
  return largest;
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
  EXPECT_EQ(blurred_blocks(shot, 3, 1), 0);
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


// Forced onto the GPU path (under Xvfb that is Mesa's CPU rasteriser, slow but real), the window
// shows what the software path shows: the help text alike to within the GPU's rounding of the
// smooth step, the picture crisp at whole multiples.
TEST_F(WindowEndToEnd, TheGpuPathShowsWhatTheSoftwarePathShows) {
#if defined(__SANITIZE_ADDRESS__)
  // Mesa's rasteriser compiles its shaders at run time; under AddressSanitizer its unwinder, called
  // for every allocation, locks against the compiler registering the new code, and the window hangs.
  GTEST_SKIP() << "the GPU path under Mesa cannot run in a sanitized build";
#endif
  std::optional<Image> software_help;
  {
    auto software = start({"WOBBLEJAR_RENDERER=software"});
    software_help = software->wait_for_screen(help_shown);
    ASSERT_TRUE(software_help);
    software->type("Escape");  // the start key
    software->type("Escape");
    ASSERT_EQ(software->wait_for_exit(), 0);
  }
  auto gpu = start({"WOBBLEJAR_RENDERER=gpu"});
  const auto gpu_help = gpu->wait_for_screen(help_shown, 60s);
  ASSERT_TRUE(gpu_help) << "the GPU path showed no help text";
  expect_text_rows(*gpu_help, help_rows);
  EXPECT_LE(largest_difference(*software_help, *gpu_help), 3);
  gpu->type("Return");
  const auto picture = gpu->wait_for_screen(picture_shown, 60s);
  ASSERT_TRUE(picture) << "the GPU path showed no picture";
  ASSERT_EQ(picture->width, 960);
  EXPECT_EQ(blurred_blocks(*picture, 3, 1), 0);
  gpu->type("space");
  gpu->type("Escape");
  EXPECT_EQ(gpu->wait_for_exit(60s), 0);
  expect_output_of_a_whole_run(gpu->output());
}

// The icon taskbars and switchers read: every size the package installs, in _NET_WM_ICON, each
// the pixels of its PNG file as a decoder we did not write reads them.
TEST_F(WindowEndToEnd, TheWindowCarriesTheIconInEverySize) {
  auto program = start();
  const auto id = program->find_window();
  ASSERT_TRUE(id);
  Display* display = XOpenDisplay(server_->display().c_str());
  ASSERT_NE(display, nullptr);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(display, std::stoul(*id), XInternAtom(display, "_NET_WM_ICON", False), 0, 1L << 24, False,
                     XA_CARDINAL, &type, &format, &count, &left, &data);
  std::vector<unsigned long> icon;
  if (data) icon.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
  if (data) XFree(data);
  XCloseDisplay(display);
  std::vector<int> sizes;
  for (std::size_t at = 0; at + 2 <= icon.size();) {
    const auto width = static_cast<int>(icon[at]), height = static_cast<int>(icon[at + 1]);
    ASSERT_EQ(width, height);
    ASSERT_LE(at + 2 + static_cast<std::size_t>(width * height), icon.size());
    const Image png = decode_png(std::string(WJ_SOURCE_DIR) + "/docs/icons/" + std::to_string(width) + "x" +
                                 std::to_string(height) + "/wobblejar.png");
    ASSERT_EQ(png.width, width) << "no PNG of " << width << " pixels";
    long opaque = 0;
    for (int i = 0; i < width * height; ++i) {
      const unsigned long pixel = icon[at + 2 + static_cast<std::size_t>(i)];
      if ((pixel >> 24 & 0xFF) != 0xFF) continue;  // the PNG's RGB alone says nothing of see-through pixels
      ++opaque;
      ASSERT_EQ(pixel & 0xFFFFFF, png.at(i % width, i / width)) << width << " px, pixel " << i;
    }
    EXPECT_GT(opaque, width * height / 4) << width;
    sizes.push_back(width);
    at += 2 + static_cast<std::size_t>(width * height);
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 22, 24, 32, 48, 64, 128, 256}));
  program->request_close();
  EXPECT_EQ(program->wait_for_exit(), 0);
}

// This server has no window manager, so nobody honours desktop fullscreen: the window itself must
// become the screen's size, laid out for it, and F11 must give it back its own size.
TEST_F(WindowEndToEnd, FullscreenWithoutAWindowManagerFillsTheScreenAndF11GivesTheWindowBack) {
  // At 1600 x 1200 the text screen's cells are 20 x 48 pixels: "Press a key..." lights row 6 only.
  auto full_help = [](const Image& shot) {
    return shot.width == 1600 && shot.height == 1200 && count_if_in(shot, {0, 288, 1600, 336}, lit) > 0 &&
           count_if_in(shot, {0, 336, 1600, 1200}, lit) == 0;
  };
  for (const bool from_the_start : {true, false}) {
    SCOPED_TRACE(from_the_start ? "WOBBLEJAR_FULLSCREEN=1" : "F11");
    auto program = start(from_the_start ? std::vector<std::string>{"WOBBLEJAR_FULLSCREEN=1"} : std::vector<std::string>{});
    if (!from_the_start) {
      ASSERT_TRUE(program->wait_for_screen(help_shown));
      program->type("F11");
    }
    ASSERT_TRUE(program->wait_for_screen(full_help)) << "the window did not fill the screen";
    program->type("Return");
    // 1600 x 1200 is five times the picture across and six times down: every pixel a flat block.
    const auto picture = program->wait_for_screen([](const Image& shot) {
      return shot.width == 1600 && picture_shown(shot);
    });
    ASSERT_TRUE(picture);
    EXPECT_EQ(blurred_blocks(*picture, 5, 6), 0);
    program->type("F11");
    EXPECT_TRUE(program->wait_for_screen([](const Image& shot) {
      return shot.width == 960 && shot.height == 720 && picture_shown(shot) && blurred_blocks(shot, 3, 1) == 0;
    })) << "F11 did not give the window back its own size";
    program->type("Escape");
    EXPECT_EQ(program->wait_for_exit(), 0);
  }
}

// The title tells where the run is: the screen after SPACE, one more palette after p.
TEST_F(WindowEndToEnd, TheTitleNamesTheScreenAndThePalette) {
  auto program = start();
  ASSERT_TRUE(program->wait_for_screen(help_shown));
  EXPECT_EQ(program->title(), "Wobblejar");
  program->type("Return");
  auto title_becomes = [&](const std::function<bool(const std::string&)>& want) {
    const auto deadline = Clock::now() + 10s;
    while (Clock::now() < deadline) {
      if (want(program->title())) return true;
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "the title stayed " << program->title();
    return false;
  };
  title_becomes([](const std::string& t) { return t == "Wobblejar \u2014 screen 0, palette 0"; });
  program->type("space");
  program->type("space");
  title_becomes([](const std::string& t) { return t == "Wobblejar \u2014 screen 2, palette 0"; });
  // A random palette may repeat the one before, which shows nothing new; a few tries.
  bool counted = false;
  for (int attempt = 0; attempt < 3 && !counted; ++attempt) {
    program->type("p");
    const auto deadline = Clock::now() + 3s;
    while (!counted && Clock::now() < deadline) {
      const std::string t = program->title();
      counted = t.rfind("Wobblejar \u2014 screen 2, palette ", 0) == 0 && !t.ends_with("palette 0");
      std::this_thread::sleep_for(50ms);
    }
  }
  EXPECT_TRUE(counted) << "p left the title at " << program->title();
  program->type("Escape");
  EXPECT_EQ(program->wait_for_exit(), 0);
}

// A display that cannot be reached: asked for the window, one line names it and why; left to
// choose, nothing but the program's own line (no driver for another kind of display speaks up).
TEST_F(WindowEndToEnd, AnUnreachableDisplayGetsOneLineOfItsOwn) {
  const std::string nowhere = "DISPLAY=:4242";
  {
    Program program(std::string(WJ_BUILD_DIR) + "/wobblejar", *server_, {nowhere, "WOBBLEJAR_OUTPUT=window"},
                    directory_ + "/unreachable-window.out");
    EXPECT_EQ(program.wait_for_exit(), 2);
    const std::string errors = program.errors();
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_EQ(errors.rfind("wobblejar: cannot open the window on the display :4242 (DISPLAY): ", 0), 0u) << errors;
  }
  {
    Program program(std::string(WJ_BUILD_DIR) + "/wobblejar", *server_, {nowhere},
                    directory_ + "/unreachable-automatic.out");
    EXPECT_EQ(program.wait_for_exit(), 2);  // and standard input is no terminal either
    const std::string errors = program.errors();
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_EQ(errors.rfind("wobblejar: nowhere to show the animation: cannot open the window on the display :4242 "
                           "(DISPLAY): ",
                           0),
              0u)
        << errors;
    EXPECT_TRUE(errors.ends_with(", and standard input and output are not a terminal\n")) << errors;
    EXPECT_EQ(program.output(), "");
  }
  // A Wayland display named without the runtime folder its socket is in.
  for (const char* output : {"WOBBLEJAR_OUTPUT=window", "WOBBLEJAR_OUTPUT="}) {
    SCOPED_TRACE(output);
    Program program(std::string(WJ_BUILD_DIR) + "/wobblejar", *server_,
                    {"DISPLAY=", "WAYLAND_DISPLAY=wayland-nowhere", output}, directory_ + "/unreachable-wayland.out");
    EXPECT_EQ(program.wait_for_exit(), 2);
    const std::string errors = program.errors();
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_EQ(errors.find("XDG_RUNTIME_DIR is invalid"), std::string::npos) << errors;
  }
}


// twm manages windows but knows nothing of the fullscreen hint: the window must leave it, cover the
// whole screen from its origin (no title bar above it, the bottom of the picture on the screen) and
// take the keys there; F11 gives it back to twm at its own size.
TEST(WindowUnderAnOldWindowManager, FullscreenCoversTheScreenAndF11GivesTheWindowBack) {
  XServer server;
  char name[] = "/tmp/wobblejar-twm-XXXXXX";
  const std::string home = mkdtemp(name);
  // Fonts every X server has, where twm's own would end it at once; windows placed without asking.
  std::ofstream(home + "/.twmrc") << "TitleFont \"fixed\"\nResizeFont \"fixed\"\nMenuFont \"fixed\"\n"
                                     "IconFont \"fixed\"\nIconManagerFont \"fixed\"\nRandomPlacement\n";
  std::vector<std::string> dropped = session_entries;
  dropped.push_back("HOME=");
  struct Ended {  // twm and its folder, however the test ends
    pid_t pid;
    std::string home;
    ~Ended() {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
      std::filesystem::remove_all(home);
    }
  } twm{start_program("/usr/bin/twm", {"twm"}, environment_without(dropped, {"DISPLAY=" + server.display(), "HOME=" + home}),
                      home + "/twm.out"),
        home};
  // twm takes over the screen once its icon manager is up; a window opened before is a race with it.
  const auto twm_up = Clock::now() + 20s;
  while (run_capture("DISPLAY=" + server.display() + " xwininfo -root -tree 2>/dev/null").find("TWM Icon Manager") ==
             std::string::npos &&
         Clock::now() < twm_up) {
    std::this_thread::sleep_for(50ms);
  }
  const auto framed = [](Program& program) {  // a window twm has put in a frame of its own
    const auto deadline = Clock::now() + 20s;
    while (Clock::now() < deadline) {
      const std::string facts = program.window_facts();
      const auto parent = facts.find("Parent window id:");
      const std::string parent_line = parent == std::string::npos ? "" : facts.substr(parent, facts.find('\n', parent) - parent);
      if (!parent_line.empty() && parent_line.find("(the root window)") == std::string::npos &&
          facts.find("Override Redirect State: no") != std::string::npos) {
        return true;
      }
      std::this_thread::sleep_for(50ms);
    }
    return false;
  };
  // At 1600 x 1200 the text screen's cells are 20 x 48 pixels: "Press a key..." lights row 6 only.
  const auto covering_help = [](const Image& shot) {
    return shot.width == 1600 && shot.height == 1200 && count_if_in(shot, {0, 288, 1600, 336}, lit) > 0 &&
           count_if_in(shot, {0, 336, 1600, 1200}, lit) == 0 && count_if_in(shot, {0, 0, 1600, 48}, lit) == 0;
  };
  for (const bool from_the_start : {true, false}) {
    SCOPED_TRACE(from_the_start ? "WOBBLEJAR_FULLSCREEN=1" : "F11");
    std::vector<std::string> environment{"WOBBLEJAR_OUTPUT=window"};
    if (from_the_start) environment.push_back("WOBBLEJAR_FULLSCREEN=1");
    Program program(std::string(WJ_BUILD_DIR) + "/wobblejar", server, environment, home + "/wobblejar.out");
    ASSERT_TRUE(program.find_window());
    if (!from_the_start) {
      ASSERT_TRUE(framed(program)) << program.window_facts();
      ASSERT_TRUE(program.wait_for_screen(help_shown));
      program.type("F11");
    }
    ASSERT_TRUE(program.wait_for_screen([&](const Image&) { return covering_help(program.screenshot_of_screen()); }))
        << "the screen does not show the window over all of it\n" << program.window_facts() << program.errors();
    program.type("Return");  // the keys reach the covering window
    const auto picture = program.wait_for_screen([&](const Image&) {
      const Image screen = program.screenshot_of_screen();
      return picture_shown(screen) && blurred_blocks(screen, 5, 6) == 0;
    });
    EXPECT_TRUE(picture) << "no sharp picture over the whole screen";
    program.type("F11");
    EXPECT_TRUE(framed(program)) << "F11 did not give the window back to twm\n" << program.window_facts();
    EXPECT_TRUE(program.wait_for_screen([](const Image& shot) {
      return shot.width == 960 && shot.height == 720 && picture_shown(shot);
    })) << "the window did not get its own size back";
    program.type("Escape");
    EXPECT_EQ(program.wait_for_exit(), 0);
  }
}

}  // namespace
}  // namespace wj::xtest
