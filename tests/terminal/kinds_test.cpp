// Terminals that cannot take the picture as it is usually drawn, and streams that are no terminal:
// in a pseudo-terminal, what a person sees.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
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
    std::system(("rm -rf " + dir_).c_str());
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

TEST_F(TerminalKinds, WithoutUtf8ThePictureIsDrawnWithoutHalfBlocks) {
  for (const char* locale : {"LC_ALL=C", "LC_ALL=en_US.ISO-8859-1"}) {
    SCOPED_TRACE(locale);
    PtySession& s = start({locale});
    ASSERT_TRUE(pump_until(sessions_, 20s, [&] { return s.seen().find("Press a key") != std::string::npos; }));
    s.type("x");
    // Many frames, with background colours in them.
    ASSERT_TRUE(pump_until(sessions_, 20s, [&] { return s.seen().find("48;2;") != std::string::npos && s.seen().size() > 100000; }));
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

TEST_F(TerminalKinds, TheMessageSaysWhichStreamIsNotATerminal) {
  const struct {
    const char* redirection;
    const char* says;
  } cases[] = {
      {"</dev/null", "no graphical display, and standard input is not a terminal"},
      {"| cat", "no graphical display, and standard output is not a terminal"},
      {"</dev/null | cat", "no graphical display, and standard input and output are not a terminal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.redirection);
    const std::string line = std::string("set -o pipefail; exec 2>&1; env -u DISPLAY -u WAYLAND_DISPLAY -u WOBBLEJAR_OUTPUT ") +
                             WJ_WOBBLEJAR + " " + c.redirection + "; echo status=$?";
    PtySession& s = start({}, {"/bin/bash", "-c", line});
    ASSERT_TRUE(end_within(20s));
    pump_until(sessions_, 200ms, [] { return false; });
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

}  // namespace
}  // namespace wj
