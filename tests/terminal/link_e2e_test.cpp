// The terminal's output against the reader at the other end, through a real pseudo-terminal: read
// as fast as the test can, the frames come as often as the frame policy allows; read at 200 KB/s,
// as over a slow link, frames are dropped, not passes (each kitty frame is decoded and found among
// the pictures of the same seed's run), the cells fall back to 256 colours, and Esc still ends the
// run within a second with the terminal's modes restored. The rates seen are printed.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spng.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "display/display.h"
#include "field/accumulate.h"
#include "field/blobs.h"
#include "field/falloff.h"
#include "field/random.h"
#include "field/sizes.h"
#include "output/palette.h"
#include "output/present.h"
#include "support/field_run.h"

namespace wj {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint16_t seed = 2024;
#ifdef WJ_SANITIZED
constexpr bool sanitized = true;  // the program runs several times slower: frame rates are not judged
#else
constexpr bool sanitized = false;
#endif
constexpr double slow_link = 200'000;  // bytes a second

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// wobblejar in a pseudo-terminal of its own.
class PtyRun {
 public:
  PtyRun(int columns, int rows, const std::vector<std::string>& environment) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_xpixel = static_cast<unsigned short>(columns * 8);
    size.ws_ypixel = static_cast<unsigned short>(rows * 16);
    cfmakeraw(&modes_);
    modes_.c_lflag |= ICANON | ECHO | ISIG;
    modes_.c_oflag |= OPOST | ONLCR;
    pid_ = forkpty(&master_, nullptr, &modes_, &size);
    if (pid_ == 0) {
      for (const char* name : {"TMUX", "COLORTERM", "WOBBLEJAR_OUTPUT", "WOBBLEJAR_TERMINAL_GRAPHICS", "WOBBLEJAR_RATE"}) {
        unsetenv(name);
      }
      setenv("TERM", "xterm-256color", 1);
      setenv("WOBBLEJAR_OUTPUT", "terminal", 1);
      setenv("WOBBLEJAR_SEED", std::to_string(seed).c_str(), 1);
      for (const std::string& entry : environment) putenv(strdup(entry.c_str()));
      const std::string binary = std::string(WJ_BUILD_DIR) + "/wobblejar";
      execl(binary.c_str(), "wobblejar", static_cast<char*>(nullptr));
      _exit(127);
    }
    tcgetattr(master_, &modes_);
  }
  ~PtyRun() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  // Reads up to limit bytes that are there within the wait; empty at the end of the output.
  std::string read_some(std::size_t limit, std::chrono::milliseconds wait) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return {};
    std::string bytes(limit, '\0');
    const ssize_t n = read(master_, bytes.data(), limit);
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return bytes;
  }
  bool read_until(const std::string& text, Clock::duration timeout, double bytes_per_second = 0) {
    const auto deadline = Clock::now() + timeout;
    std::string seen;
    while (Clock::now() < deadline) {
      seen += read_at(bytes_per_second);
      if (seen.find(text) != std::string::npos) return true;
      if (seen.size() > 1'000'000) seen.erase(0, seen.size() - text.size());
    }
    return false;
  }
  // One read at the rate: as fast as possible (0), or a tenth of a second's worth every 10 ms.
  std::string read_at(double bytes_per_second) {
    if (bytes_per_second == 0) return read_some(1 << 20, 10ms);
    std::this_thread::sleep_for(10ms);
    return read_some(static_cast<std::size_t>(bytes_per_second / 100), 0ms);
  }
  void type(const std::string& keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }
  std::optional<int> wait_for_exit(Clock::duration timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
  }
  bool modes_restored() const {
    termios now{};
    tcgetattr(master_, &now);
    return now.c_lflag == modes_.c_lflag && now.c_iflag == modes_.c_iflag && now.c_oflag == modes_.c_oflag;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  termios modes_{};
};

// Reads for the time given at the rate, and what came.
struct Reading {
  std::string bytes;
  std::vector<std::pair<Clock::time_point, std::size_t>> arrivals;  // when, and the size so far
  double seconds = 0;
};

Reading read_for(PtyRun& run, Clock::duration length, double bytes_per_second) {
  Reading reading;
  const auto start = Clock::now();
  while (Clock::now() - start < length) {
    reading.bytes += run.read_at(bytes_per_second);
    reading.arrivals.emplace_back(Clock::now(), reading.bytes.size());
  }
  reading.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return reading;
}

// The pictures of the run the program makes from the seed, pass by pass, by their bytes.
std::map<std::string, int> pass_of_picture(int passes) {
  std::map<std::string, int> pass_of;
  test::FieldRun run(seed, 0);
  for (int pass = 1; pass <= passes; ++pass) {
    run.draw_next_pass();
    pass_of.emplace(std::string(reinterpret_cast<const char*>(picture()), picture_size), pass);
  }
  return pass_of;
}

// The palette indices of each whole kitty image in the stream, with the offset where it ends.
std::vector<std::pair<std::size_t, std::string>> kitty_pictures(const std::string& stream) {
  std::vector<std::pair<std::size_t, std::string>> pictures;
  std::string base64;
  for (std::size_t at = stream.find("\x1B_G"); at != std::string::npos; at = stream.find("\x1B_G", at + 1)) {
    const std::size_t end = stream.find("\x1B\\", at);
    if (end == std::string::npos) break;
    const std::string body = stream.substr(at + 3, end - at - 3);
    const std::size_t semicolon = body.find(';');
    if (semicolon == std::string::npos || body.find("a=d") != std::string::npos) continue;
    const std::string keys = body.substr(0, semicolon);
    if (keys.find("a=T") != std::string::npos) base64.clear();
    base64 += body.substr(semicolon + 1);
    if (keys.find("m=0") == std::string::npos) continue;
    std::string png;
    unsigned value = 0;
    int bits = 0;
    for (char c : base64) {
      const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
      const char* p = std::strchr(digits, c);
      if (c == '=' || p == nullptr) break;
      value = value << 6 | static_cast<unsigned>(p - digits);
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        png += static_cast<char>(value >> bits & 0xFF);
      }
    }
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, png.data(), png.size());
    std::string indices(picture_size, '\0');
    if (spng_decode_image(ctx, indices.data(), indices.size(), SPNG_FMT_PNG, 0) == 0) {
      pictures.emplace_back(end, indices);
    }
    spng_ctx_free(ctx);
  }
  return pictures;
}

void start_picture(PtyRun& run) {
  ASSERT_TRUE(run.read_until("Press a key to start...", 20s));
  run.type("x");
}

// Esc behind the reader: the run ends within a second, the main screen and modes come back.
void expect_quick_end(PtyRun& run, double bytes_per_second) {
  const auto pressed = Clock::now();
  run.type("\x1B");
  const bool title = run.read_until("Wobblejar prototype, 5/99", 5s, bytes_per_second);
  const double seconds = std::chrono::duration<double>(Clock::now() - pressed).count();
  EXPECT_TRUE(title);
  std::printf("  Esc to the title line: %.2f s\n", seconds);
  EXPECT_LT(seconds, 1.0);
  EXPECT_EQ(run.wait_for_exit(5s), 0);
  EXPECT_TRUE(run.modes_restored());
}

TEST(LinkFollowing, AReaderThatKeepsUpGetsUpToSixtyFramesASecond) {
  const std::string cells = "\x1B[?2026h", kitty = "a=T", sixel = "\x1BP0;1;0q";
  const struct Case {
    const char* what;
    int columns, rows;
    std::vector<std::string> environment;
    std::string frame_start;
  } cases[] = {
      {"24-bit cells", 160, 50, {"COLORTERM=truecolor", "WOBBLEJAR_TERMINAL_GRAPHICS=cells"}, cells},
      {"256-colour cells", 160, 50, {"WOBBLEJAR_TERMINAL_GRAPHICS=cells"}, cells},
      {"kitty", 160, 50, {"WOBBLEJAR_TERMINAL_GRAPHICS=kitty"}, kitty},
      {"sixel", 160, 50, {"WOBBLEJAR_TERMINAL_GRAPHICS=sixel"}, sixel},
      {"24-bit cells", 300, 90, {"COLORTERM=truecolor", "WOBBLEJAR_TERMINAL_GRAPHICS=cells"}, cells},
      {"256-colour cells", 300, 90, {"WOBBLEJAR_TERMINAL_GRAPHICS=cells"}, cells},
      {"kitty", 300, 90, {"WOBBLEJAR_TERMINAL_GRAPHICS=kitty"}, kitty},
      {"sixel", 300, 90, {"WOBBLEJAR_TERMINAL_GRAPHICS=sixel"}, sixel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(c.columns) + " x " + std::to_string(c.rows));
    PtyRun run(c.columns, c.rows, c.environment);
    start_picture(run);
    read_for(run, 1s, 0);  // the first frames draw the whole picture
    const Reading reading = read_for(run, 2s, 0);
    const double frames = static_cast<double>(count_of(reading.bytes, c.frame_start)) / reading.seconds;
    std::printf("  %d x %d, %s, reader keeping up: %.1f frames/s, %.1f KB a frame\n", c.columns, c.rows, c.what,
                frames, static_cast<double>(reading.bytes.size()) / 1000 / (frames * reading.seconds));
    EXPECT_LE(frames, 61.0);  // never above 60 a second
    if (!sanitized) {
      EXPECT_GE(frames, 15.0);  // far below the goals (50 at 160 x 50, 40 at 300 x 90) only on a busy machine
    }
    expect_quick_end(run, 0);
  }
}

TEST(LinkFollowing, BehindASlowReaderFramesAreDroppedNotPasses) {
  const std::map<std::string, int> pass_of = pass_of_picture(2000);
  PtyRun run(160, 50, {"COLORTERM=truecolor", "WOBBLEJAR_TERMINAL_GRAPHICS=kitty"});
  start_picture(run);
  const Reading reading = read_for(run, 6s, slow_link);
  std::vector<std::pair<double, int>> passes;  // when each whole frame arrived, and its pass
  for (const auto& [end, indices] : kitty_pictures(reading.bytes)) {
    const auto pass = pass_of.find(indices);
    ASSERT_NE(pass, pass_of.end()) << "a frame that is no picture of the run";
    for (const auto& [when, size] : reading.arrivals) {
      if (size > end) {
        passes.emplace_back(std::chrono::duration<double>(when - reading.arrivals.front().first).count(), pass->second);
        break;
      }
    }
  }
  ASSERT_GE(passes.size(), 10u);
  // From the second second on, past the queue the pseudo-terminal held at first.
  std::size_t first = 0;
  while (first + 1 < passes.size() && passes[first].first < 1.0) ++first;
  const double rate = (passes.back().second - passes[first].second) / (passes.back().first - passes[first].first);
  const double frames = static_cast<double>(passes.size()) / reading.seconds;
  std::printf("  kitty behind 200 KB/s: %.1f frames/s, %.1f KB a frame, %.1f passes/s\n", frames,
              static_cast<double>(reading.bytes.size()) / 1000 / static_cast<double>(passes.size()), rate);
  if (!sanitized) {
    EXPECT_GT(rate, 55.0);
  }
  EXPECT_LT(rate, 80.0);
  expect_quick_end(run, slow_link);
}

TEST(LinkFollowing, BehindASlowReaderCellsFallBackTo256Colours) {
  PtyRun run(160, 50, {"COLORTERM=truecolor", "WOBBLEJAR_TERMINAL_GRAPHICS=cells"});
  start_picture(run);
  read_for(run, 3s, slow_link);
  const Reading reading = read_for(run, 3s, slow_link);
  const double frames = static_cast<double>(count_of(reading.bytes, "\x1B[?2026h")) / reading.seconds;
  std::printf("  cells behind 200 KB/s: %.1f frames/s, %.1f KB a frame\n", frames,
              static_cast<double>(reading.bytes.size()) / 1000 / (frames * reading.seconds));
  EXPECT_GT(count_of(reading.bytes, "38;5;") + count_of(reading.bytes, "48;5;"), 1000u);
  EXPECT_EQ(count_of(reading.bytes, "38;2;") + count_of(reading.bytes, "48;2;"), 0u);
  expect_quick_end(run, slow_link);
}

}  // namespace
}  // namespace wj

namespace wj {
namespace {

// A terminal that says it has sixel (the test answers the queries as xterm in VT340 mode would):
// sixel while the reader keeps up, half blocks once the link is too slow for sixel's frames.
TEST(LinkFollowing, SixelFoundByTheQueriesYieldsToHalfBlocksOnASlowLink) {
  const std::string sixel = "\x1BP0;1;0q";
  for (const double rate : {0.0, slow_link}) {
    if (sanitized && rate == 0) continue;  // too slow a build to keep up with sixel's frames
    SCOPED_TRACE(rate == 0 ? "reader keeping up" : "200 KB/s");
    PtyRun run(160, 50, {"COLORTERM=truecolor"});
    ASSERT_TRUE(run.read_until("\x1B[c", 20s));  // the last query
    run.type("\x1B[?1;0;256S\x1B[4;800;1280t\x1B[?63;1;4c");
    start_picture(run);
    read_for(run, 4s, rate);
    const Reading reading = read_for(run, 2s, rate);
    if (rate == 0) {
      EXPECT_GT(count_of(reading.bytes, sixel), 10u);
    } else {
      EXPECT_EQ(count_of(reading.bytes, sixel), 0u);
      EXPECT_GT(count_of(reading.bytes, "\x1B[?2026h"), 3u);
    }
    expect_quick_end(run, rate);
  }
}

}  // namespace
}  // namespace wj

namespace wj {
namespace {

// Inside tmux nothing is asked of the terminal and the picture is half blocks; a kitty picture
// asked for goes through tmux's passthrough, every Esc inside doubled.
TEST(LinkFollowing, InsideTmuxHalfBlocksUnlessPassthroughIsAskedFor) {
  {
    PtyRun run(100, 40, {"TMUX=/tmp/tmux-test/default,1,0", "COLORTERM=truecolor"});
    std::string start;
    while (start.find("Press a key to start...") == std::string::npos) {
      const std::string more = run.read_some(1 << 16, 5000ms);
      ASSERT_FALSE(more.empty()) << "no help text";
      start += more;
    }
    EXPECT_EQ(start.find("\x1B[c"), std::string::npos) << "a query was written";
    run.type("x");
    const Reading reading = read_for(run, 1s, 0);
    EXPECT_GT(count_of(reading.bytes, "\x1B[?2026h"), 5u);
    EXPECT_EQ(count_of(reading.bytes, "\x1B_G"), 0u);
    expect_quick_end(run, 0);
  }
  {
    PtyRun run(100, 40, {"TMUX=/tmp/tmux-test/default,1,0", "WOBBLEJAR_TERMINAL_GRAPHICS=kitty"});
    start_picture(run);
    const Reading reading = read_for(run, 1s, 0);
    EXPECT_GT(count_of(reading.bytes, "\x1BPtmux;\x1B\x1B_Ga=T"), 5u);
    EXPECT_EQ(count_of(reading.bytes, "\x1B_Ga=T"), count_of(reading.bytes, "\x1B\x1B_Ga=T"));  // none outside
    expect_quick_end(run, 0);
  }
}

}  // namespace
}  // namespace wj
