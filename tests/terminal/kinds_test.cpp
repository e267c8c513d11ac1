// Terminals that cannot take the picture as it is usually drawn, and streams that are no terminal:
// in a pseudo-terminal, what a person sees.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <utility>
#include <string>
#include <vector>

#include "terminal/pty_session.h"

namespace wj {
namespace {

using test::PtySession;
using test::pump_until;
using namespace std::chrono_literals;

const std::string half_block = "\xE2\x96\x80";

class TerminalKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/wj-kinds-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override {
    sessions_.clear();
    std::error_code ignored_error;  // a scratch folder left behind is no failure
    std::filesystem::remove_all(dir_, ignored_error);
  }
  PtySession& start(const std::vector<std::string>& environment, std::vector<std::string> command = {WJ_WOBBLEJAR}) {
    sessions_.push_back(std::make_unique<PtySession>(dir_ + "/pid", 80, 24, environment, std::move(command)));
    return *sessions_.back();
  }
  bool end_within(std::chrono::seconds limit) {
    return pump_until(sessions_, limit, [&] { return sessions_.back()->ended(); });
  }
  std::string dir_;
  std::vector<std::unique_ptr<PtySession>> sessions_;
};

TEST_F(TerminalKinds, ADumbTerminalIsRefusedWithOneLine) {
  PtySession& s = start({"TERM=dumb"});
  ASSERT_TRUE(end_within(20s));
  pump_until(sessions_, 200ms, [] { return false; });
  EXPECT_EQ(s.status(), 2);
  EXPECT_NE(s.seen().find("wobblejar: the terminal (TERM=dumb) cannot move its cursor"), std::string::npos) << s.seen();
  EXPECT_EQ(s.seen().find("\x1B["), std::string::npos) << "escape sequences sent to a dumb terminal";
  EXPECT_TRUE(s.modes_as_before());
}

// Whichever way the picture is asked to be drawn, and where it falls back to cells (sixel on a
// terminal that tells no pixel size draws the picture in cells).
TEST_F(TerminalKinds, WithoutUtf8NothingButAsciiIsWritten) {
  const struct {
    const char* graphics;
    const char* drawn_with;  // bytes that show the picture is being drawn
  } settings[] = {{"auto", "48;2;"}, {"cells", "48;2;"}, {"kitty", "\x1B_G"}, {"sixel", "48;2;"},
                  {"iterm", "\x1B]1337;File="}};
  for (const char* locale : {"LC_ALL=C", "LC_ALL=en_US.ISO-8859-1"}) {
    for (const auto& setting : settings) {
      SCOPED_TRACE(std::string(locale) + ", " + setting.graphics);
      PtySession& s = start({locale, std::string("WOBBLEJAR_TERMINAL_GRAPHICS=") + setting.graphics});
      ASSERT_TRUE(pump_until(sessions_, 20s, [&] { return s.seen().find("Press a key") != std::string::npos; }));
      s.type("x");
      // Several frames.
      ASSERT_TRUE(pump_until(sessions_, 20s, [&] {
        const auto at = s.seen().find(setting.drawn_with);
        return at != std::string::npos && s.seen().size() > at + 20000;
      })) << "not drawn";
      EXPECT_EQ(s.seen().find(half_block), std::string::npos);
      for (const unsigned char byte : s.seen()) {
        if (byte >= 0x80) {
          ADD_FAILURE() << "a byte beyond ASCII: " << int{byte};
          break;
        }
      }
      s.type("\x1B");
      ASSERT_TRUE(end_within(10s));
      pump_until(sessions_, 200ms, [] { return false; });
      EXPECT_EQ(s.status(), 0);
      EXPECT_TRUE(s.on_main_screen());
      EXPECT_TRUE(s.seen_after(test::title, s.last_of(test::leave_picture)));
      sessions_.clear();
    }
  }
}

TEST_F(TerminalKinds, TheMessageSaysWhichStreamIsNotATerminal) {
  const struct {
    const char* redirection;
    const char* says;
  } cases[] = {
      {"</dev/null", ", and standard input is not a terminal"},
      {"| cat", ", and standard output is not a terminal"},
      {"</dev/null | cat", ", and standard input and output are not a terminal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.redirection);
    const std::string line = std::string("set -o pipefail; exec 2>&1; env -u DISPLAY -u WAYLAND_DISPLAY -u WOBBLEJAR_OUTPUT ") +
                             WJ_WOBBLEJAR + " " + c.redirection + "; echo status=$?";
    PtySession& s = start({}, {"/bin/bash", "-c", line});
    ASSERT_TRUE(end_within(20s));
    pump_until(sessions_, 200ms, [] { return false; });
    EXPECT_NE(s.seen().find("no graphical display"), std::string::npos) << s.seen();
    EXPECT_NE(s.seen().find(c.says), std::string::npos) << s.seen();
    EXPECT_NE(s.seen().find("status=2"), std::string::npos) << s.seen();
    sessions_.clear();
  }
}

// Under setsid the terminal is not the program's controlling terminal: no SIGWINCH comes, and
// the program must notice a new size on its own.
TEST_F(TerminalKinds, WithoutAControllingTerminalAResizeIsStillNoticed) {
  PtySession& s = start({}, {"setsid", "-w", WJ_WOBBLEJAR});
  ASSERT_TRUE(pump_until(sessions_, 20s, [&] { return s.seen().find("Press a key") != std::string::npos; }));
  s.type("x");
  ASSERT_TRUE(pump_until(sessions_, 20s, [&] { return s.seen_after(test::begin_frame, s.last_of(test::enter_picture)); }));
  pump_until(sessions_, 300ms, [] { return false; });
  const auto resized_at = static_cast<long long>(s.seen().size());
  s.resize(40, 15);  // a picture of 40 x 15: its last row is row 15
  EXPECT_TRUE(pump_until(sessions_, 5s, [&] {
    return s.seen_after("\x1B[2J", resized_at) && s.seen_after("\x1B[15H", resized_at);
  })) << "the picture was not fitted to the new size";
  s.type("\x1B");
  ASSERT_TRUE(end_within(10s));
  EXPECT_EQ(s.status(), 0);
}

// The rows the cursor is sent to after from: the picture's first and last row, 1-based.
std::pair<int, int> rows_drawn_after(const std::string& seen, long long from) {
  static const std::regex position("\x1B\\[([0-9]+)(;[0-9]+)?H");
  int first = 1 << 30, last = 0;
  const std::string rest = seen.substr(static_cast<std::size_t>(std::max(from, 0LL)));
  for (std::sregex_iterator i(rest.begin(), rest.end(), position), end; i != end; ++i) {
    const int row = std::stoi((*i)[1]);
    first = std::min(first, row);
    last = std::max(last, row);
  }
  return {first, last};
}

// A terminal that leaves the kernel's pixel fields at 0 and answers CSI 16 t with cells of 11 x 32
// pixels, then, resized, with 10 x 20: the half-block picture is 4:3 in those cells each time.
TEST_F(TerminalKinds, TheCellsRealShapeKeepsThePictureFourToThree) {
  PtySession& s = start({"WOBBLEJAR_TERMINAL_GRAPHICS=cells"});
  s.resize(100, 40);
  ASSERT_TRUE(pump_until(sessions_, 20s, [&] { return s.seen().find("\x1B[16t") != std::string::npos; }));
  s.type("\x1B[6;32;11t\x1B[?62;c");
  ASSERT_TRUE(pump_until(sessions_, 20s, [&] { return s.seen().find("Press a key") != std::string::npos; }));
  s.type("x");
  // 97 x 25 cells of 11 x 32 pixels: 1067 x 800, rows 8 to 32 (in cells of 1:2 it would be 99 x 37).
  ASSERT_TRUE(pump_until(sessions_, 10s, [&] {
    return s.seen_after(test::begin_frame, s.last_of(test::enter_picture)) && s.seen().size() > 50000;
  }));
  EXPECT_EQ(rows_drawn_after(s.seen(), s.last_of(test::enter_picture)), std::make_pair(8, 32));

  const auto resized_at = static_cast<long long>(s.seen().size());
  s.resize(60, 30);  // and a smaller font, told only when asked again
  ASSERT_TRUE(pump_until(sessions_, 10s, [&] { return s.seen_after("\x1B[16t", resized_at); }));
  const auto answered_at = static_cast<long long>(s.seen().size());
  s.type("\x1B[6;20;10t");
  // 59 x 22 cells of 10 x 20: rows 5 to 26.
  EXPECT_TRUE(pump_until(sessions_, 10s, [&] {
    const long long cleared = s.last_of("\x1B[2J");
    return cleared >= answered_at && s.seen().size() > static_cast<std::size_t>(cleared) + 50000 &&
           rows_drawn_after(s.seen(), cleared) == std::make_pair(5, 26);
  })) << "rows " << rows_drawn_after(s.seen(), s.last_of("\x1B[2J")).first << " to "
      << rows_drawn_after(s.seen(), s.last_of("\x1B[2J")).second;
  s.type("\x1B");
  ASSERT_TRUE(end_within(10s));
  EXPECT_EQ(s.status(), 0);
}

// The way of drawing that the terminal's answers at start call for, as a terminal that answers so.
TEST_F(TerminalKinds, TheAnswersAtStartChooseTheImageProtocol) {
  const struct {
    const char* what;
    const char* answers;
    const char* drawn_with;
  } cases[] = {
      {"named WezTerm", "\x1BP>|WezTerm 20240203-110809-5046fc22\x1B\\\x1B[?62;4c", "\x1B]1337;File=inline=1;"},
      {"telling its cell in points", "\x1B]1337;ReportCellSize=17.0;8.0;2.0\a\x1B[?62;c", "\x1B]1337;File=inline=1;"},
      {"with kitty images too", "\x1B_Gi=31;OK\x1B\\\x1BP>|WezTerm 20240203\x1B\\\x1B[?62;4c", "\x1B_Ga=T,"},
      {"silent but for the attributes", "\x1B[?62;c", "48;2;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PtySession& s = start({"WOBBLEJAR_TERMINAL_GRAPHICS=auto"});
    s.resize(80, 24, 800, 480);
    ASSERT_TRUE(pump_until(sessions_, 20s, [&] { return s.seen().find("\x1B[c") != std::string::npos; }));
    EXPECT_NE(s.seen().find("\x1B[>q"), std::string::npos);
    s.type(c.answers);
    ASSERT_TRUE(pump_until(sessions_, 20s, [&] { return s.seen().find("Press a key") != std::string::npos; }));
    s.type("x");
    EXPECT_TRUE(pump_until(sessions_, 10s, [&] { return s.seen_after(c.drawn_with, s.last_of(test::enter_picture)); }));
    s.type("\x1B");
    ASSERT_TRUE(end_within(10s));
    EXPECT_EQ(s.status(), 0);
    sessions_.clear();
  }
}

}  // namespace
}  // namespace wj
