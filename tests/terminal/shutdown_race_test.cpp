// A signal that comes in the middle of a change of the terminal's state, made to come at exactly
// that moment: this program's own write and tcsetattr stand in front of the C library's (the
// device's library is linked in statically, so its calls land here) and raise the signal right
// after the call it is aimed at. Each case runs in a child that holds a pseudo-terminal as its
// controlling terminal; its process group has no shell, so a stop is discarded and the handler
// goes straight on to taking the terminal back, as it would after fg. The terminal must end on the
// main screen, with its saved modes.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>

#include "display/terminal/tty.h"

namespace {

// What the stand-ins wait for.
enum class Aim { none, write_leaving_the_picture, tcsetattr_putting_back_the_modes };
volatile Aim aim = Aim::none;
volatile int aimed_signal = 0;

using TcsetattrFunction = int (*)(int, int, const termios*);
const TcsetattrFunction real_tcsetattr = reinterpret_cast<TcsetattrFunction>(dlsym(RTLD_NEXT, "tcsetattr"));

void fire(Aim reached) {
  if (aim != reached) return;
  aim = Aim::none;
  raise(aimed_signal);
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size) {
  const auto n = static_cast<ssize_t>(syscall(SYS_write, fd, data, size));
  if (n > 0 && memmem(data, static_cast<size_t>(n), "\x1B[?1049l", 8) != nullptr) fire(Aim::write_leaving_the_picture);
  return n;
}

extern "C" int tcsetattr(int fd, int when, const termios* modes) {
  const int result = real_tcsetattr(fd, when, modes);
  if (modes->c_lflag & ECHO) fire(Aim::tcsetattr_putting_back_the_modes);  // raw modes have no echo
  return result;
}

namespace wj {
namespace {

struct Race {
  const char* name;
  Aim aim;
  int signal;
};

void PrintTo(const Race& race, std::ostream* out) { *out << race.name; }

class ShutdownRace : public ::testing::TestWithParam<Race> {};

TEST_P(ShutdownRace, LeavesTheTerminalGivenBack) {
  const Race race = GetParam();
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave_name = ptsname(master);
  const int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);

  const pid_t child = fork();
  if (child == 0) {
    setsid();
    const int tty = open(slave_name.c_str(), O_RDWR);
    dup2(tty, STDIN_FILENO);
    dup2(tty, STDOUT_FILENO);
    take_terminal();
    show_picture_screen(true);
    aimed_signal = race.signal;
    aim = race.aim;
    show_picture_screen(false);
    give_back_terminal();
    _exit(aim == Aim::none ? 0 : 3);  // 3: the aimed call never came
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  if (race.signal == SIGTSTP) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  } else {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == race.signal) << "status " << status;
  }

  std::string seen;
  fcntl(master, F_SETFL, O_NONBLOCK);
  char buffer[4096];
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) seen.append(buffer, static_cast<std::size_t>(n));
  // Leaving throws away what the terminal has not read, the entry to the picture among it here:
  // what counts is that nothing enters it again after the last leave.
  const auto entered = seen.rfind("\x1B[?1049h");
  const auto left = seen.rfind("\x1B[?1049l");
  ASSERT_NE(left, std::string::npos);
  EXPECT_TRUE(entered == std::string::npos || left > entered) << "left on the alternate screen";
  const auto hidden = seen.rfind("\x1B[?25l");
  EXPECT_TRUE(hidden == std::string::npos || seen.rfind("\x1B[?25h") > hidden) << "cursor left hidden";
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc), 0);
  close(slave);
  close(master);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, ShutdownRace,
    ::testing::Values(Race{"StopRightAfterLeavingThePicture", Aim::write_leaving_the_picture, SIGTSTP},
                      Race{"StopRightAfterTheModesAreBack", Aim::tcsetattr_putting_back_the_modes, SIGTSTP},
                      Race{"TermRightAfterLeavingThePicture", Aim::write_leaving_the_picture, SIGTERM},
                      Race{"TermRightAfterTheModesAreBack", Aim::tcsetattr_putting_back_the_modes, SIGTERM}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace wj
