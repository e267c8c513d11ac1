// Terminals of any size, from 0 x 0 to 65535 x 65535 cells and pixels, at the start and by
// resizing while the picture runs, in each way of drawing: the program keeps running in bounded
// memory, draws the way it was asked to, and ends within a second of Esc.
#include <gtest/gtest.h>

#include <iostream>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "terminal/pty_session.h"

namespace wj {
namespace {

using test::PtySession;
using test::pump_until;
using test::SteadyClock;
using namespace std::chrono_literals;

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's shadow memory and its quarantine of freed blocks add tens of megabytes of their
// own; a grid sized from the terminal rather than the picture still goes far past this.
constexpr long long most_memory_kib = 160 * 1024;
#else
constexpr long long most_memory_kib = 64 * 1024;
#endif

struct Size {
  int columns, rows;
  int pixel_width = 0, pixel_height = 0;
};

struct SizeCase {
  const char* name;
  std::vector<Size> sizes;  // the first at the start, each next one after a while of running
  const char* graphics = "cells";  // WOBBLEJAR_TERMINAL_GRAPHICS
  const char* drawn_with = "";     // bytes every frame of that way of drawing has
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

class TerminalSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(TerminalSizes, RunInBoundedMemoryAndEndAtOnce) {
  const SizeCase& c = GetParam();
  char dir[] = "/tmp/wj-sizes-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::vector<std::unique_ptr<PtySession>> sessions;
  sessions.push_back(std::make_unique<PtySession>(std::string(dir) + "/pid", c.sizes[0].columns, c.sizes[0].rows,
                                                  std::vector<std::string>{std::string("WOBBLEJAR_TERMINAL_GRAPHICS=") + c.graphics}));
  PtySession& s = *sessions[0];
  ASSERT_TRUE(s.started());
  s.resize(c.sizes[0].columns, c.sizes[0].rows, c.sizes[0].pixel_width, c.sizes[0].pixel_height);
  ASSERT_TRUE(pump_until(sessions, 20s, [&] { return s.seen().find("Press a key") != std::string::npos && s.program() > 0; }));
  s.type("x");
  ASSERT_TRUE(pump_until(sessions, 20s, [&] { return s.last_of(test::enter_picture) >= 0; }));
  for (std::size_t i = 0; i < c.sizes.size(); ++i) {
    const Size& size = c.sizes[i];
    const long long resized_at = static_cast<long long>(s.seen().size());
    if (i > 0) s.resize(size.columns, size.rows, size.pixel_width, size.pixel_height);
    if (*c.drawn_with != '\0') {
      EXPECT_TRUE(pump_until(sessions, 10s, [&] { return s.seen_after(c.drawn_with, resized_at); }))
          << "not drawn with " << c.graphics << " at " << size.columns << " x " << size.rows;
    }
    pump_until(sessions, 700ms, [] { return false; });  // frames at this size
    ASSERT_FALSE(s.ended()) << "ended at " << size.columns << " x " << size.rows << ", status " << s.status();
  }
  const long long peak_kib = s.proc_value("status", "VmHWM");
  std::cout << c.name << ": peak resident " << peak_kib << " KiB\n";
  EXPECT_GT(peak_kib, 0);
  EXPECT_LT(peak_kib, most_memory_kib);

  const auto escape_at = SteadyClock::now();
  s.type("\x1B");
  EXPECT_TRUE(pump_until(sessions, 1s, [&] { return s.ended(); })) << "not ended within a second of Esc";
  if (s.ended()) {
    std::cout << c.name << ": ended "
              << std::chrono::duration_cast<std::chrono::milliseconds>(s.ended_at() - escape_at).count()
              << " ms after Esc\n";
    pump_until(sessions, 200ms, [] { return false; });
    EXPECT_EQ(s.status(), 0);
    EXPECT_TRUE(s.on_main_screen());
    EXPECT_TRUE(s.modes_as_before());
    EXPECT_TRUE(s.seen_after(test::title, s.last_of(test::leave_picture)));
  }
  sessions.clear();
  std::error_code ignored_error;  // a scratch folder left behind is no failure
  std::filesystem::remove_all(dir, ignored_error);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, TerminalSizes,
    ::testing::Values(SizeCase{"None", {{0, 0}}}, SizeCase{"OneCell", {{1, 1}}}, SizeCase{"Smallest", {{16, 6}}},
                      SizeCase{"OneColumn", {{1, 65535}}}, SizeCase{"OneRow", {{65535, 1}}},
                      SizeCase{"Wide", {{20000, 10000}}}, SizeCase{"Square10000", {{10000, 10000}}},
                      SizeCase{"Square46341", {{46341, 46341}}}, SizeCase{"Largest", {{65535, 65535}}},
                      SizeCase{"ResizedUpAndDown", {{80, 24}, {65535, 65535}, {0, 0}, {20000, 10000}, {80, 24}, {1, 1}}},
                      SizeCase{"LargestInPixelsToo", {{65535, 65535, 65535, 65535}}},
                      SizeCase{"KittyLargest", {{65535, 65535, 65535, 65535}, {80, 24, 65535, 65535}}, "kitty", "\x1B_G"},
                      SizeCase{"SixelLargest", {{65535, 65535, 65535, 65535}, {80, 24, 65535, 65535}}, "sixel", "\x1BP0;1;0q"},
                      SizeCase{"SixelResized", {{80, 24, 800, 480}, {80, 24, 65535, 65535}, {0, 0}, {1, 1, 65535, 65535},
                                                {80, 24, 800, 480}}, "sixel"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace wj
