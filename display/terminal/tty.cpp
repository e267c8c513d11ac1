#include "display/terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

namespace wj {
namespace {

// CAN first: it ends any escape sequence a cut-off frame left open.
constexpr char leave_picture[] = "\x18\x1B[?2026l\x1B[0m\x1B[?25h\x1B[?1049l";
constexpr char leave_text[] = "\x1B[0m\x1B[?25h";
constexpr char enter_picture[] = "\x1B[?1049h\x1B[?25l";

constexpr std::array<int, 8> fatal_signals{SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE};
constexpr std::array<int, 3> other_signals{SIGTSTP, SIGCONT, SIGWINCH};

termios saved_termios{};
termios raw_termios{};
int input_fd = -1;
int output_fd = -1;
volatile std::sig_atomic_t held = 0;
volatile std::sig_atomic_t picture_shown = 0;
volatile std::sig_atomic_t continued = 0;
volatile std::sig_atomic_t resized = 0;

std::array<struct sigaction, fatal_signals.size()> previous_fatal{};
std::array<struct sigaction, other_signals.size()> previous_other{};
alignas(16) std::array<char, 65536> alternate_stack;

// How long a write waits for a terminal that takes nothing before it gives up. A stop or an
// ordinary end has time to wait for a slow link; a fatal signal must not hold the process long.
constexpr int patient_ms = 10000;
constexpr int hasty_ms = 1000;

long long milliseconds_now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Async-signal-safe: write, poll and clock_gettime only. Gives up once the terminal has taken
// nothing for patience_ms.
void write_bounded(int fd, const char* data, std::size_t size, int patience_ms) {
  long long give_up_at = milliseconds_now() + patience_ms;
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      give_up_at = milliseconds_now() + patience_ms;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return;
    const long long left = give_up_at - milliseconds_now();
    if (left <= 0) return;
    pollfd p{fd, POLLOUT, 0};
    poll(&p, 1, static_cast<int>(std::min(left, 50LL)));
  }
}

void restore_in_handler(int patience_ms) {
  if (!held) return;
  if (picture_shown) {
    write_bounded(output_fd, leave_picture, sizeof leave_picture - 1, patience_ms);
  } else {
    write_bounded(output_fd, leave_text, sizeof leave_text - 1, patience_ms);
  }
  tcsetattr(input_fd, TCSANOW, &saved_termios);
}

void on_fatal_signal(int signal_number) {
  restore_in_handler(hasty_ms);
  held = 0;
  struct sigaction fallback{};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal_number, &fallback, nullptr);
  // Blocked until the handler returns, then delivered with the default action; a fault that
  // raised it faults again on return, with the default action in place.
  raise(signal_number);
}

void on_stop_signal(int) {
  const int saved_errno = errno;
  restore_in_handler(patient_ms);
  struct sigaction action{};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTSTP, &action, nullptr);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);  // stops here; continues once SIGCONT arrives
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  action.sa_handler = on_stop_signal;
  action.sa_flags = SA_RESTART | SA_ONSTACK;
  sigaction(SIGTSTP, &action, nullptr);
  if (held) {
    tcsetattr(input_fd, TCSANOW, &raw_termios);
    if (picture_shown) write_bounded(output_fd, enter_picture, sizeof enter_picture - 1, patient_ms);
  }
  continued = 1;
  errno = saved_errno;
}

void on_continue_signal(int) { continued = 1; }
void on_resize_signal(int) { resized = 1; }

void install(int signal_number, void (*handler)(int), struct sigaction* previous) {
  struct sigaction action{};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_ONSTACK;
  sigaction(signal_number, &action, previous);
}

termios make_raw(termios t) {
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  // Output processing stays as it was, so lines written in text mode end as the terminal expects.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

}  // namespace

void take_terminal() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) throw std::runtime_error("standard input and output must be a terminal");
  const char* name = ttyname(STDOUT_FILENO);
  if (name == nullptr) throw std::runtime_error("cannot name the terminal");
  const int fd = open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error(std::string("cannot open ") + name + ": " + std::strerror(errno));
  if (tcgetattr(STDIN_FILENO, &saved_termios) != 0) {
    close(fd);
    throw std::runtime_error("cannot read the terminal's modes");
  }
  input_fd = STDIN_FILENO;
  output_fd = fd;
  raw_termios = make_raw(saved_termios);
  picture_shown = 0;
  continued = 0;
  resized = 0;

  stack_t stack{};
  stack.ss_sp = alternate_stack.data();
  stack.ss_size = alternate_stack.size();
  sigaltstack(&stack, nullptr);
  for (std::size_t i = 0; i < fatal_signals.size(); ++i) install(fatal_signals[i], on_fatal_signal, &previous_fatal[i]);
  install(SIGTSTP, on_stop_signal, &previous_other[0]);
  install(SIGCONT, on_continue_signal, &previous_other[1]);
  install(SIGWINCH, on_resize_signal, &previous_other[2]);
  held = 1;
  tcsetattr(input_fd, TCSANOW, &raw_termios);
}

void give_back_terminal() {
  if (!held) return;
  if (picture_shown) show_picture_screen(false);
  tcflush(input_fd, TCIFLUSH);  // keys typed after the last one read do not spill into the shell
  tcsetattr(input_fd, TCSANOW, &saved_termios);
  held = 0;
  for (std::size_t i = 0; i < fatal_signals.size(); ++i) sigaction(fatal_signals[i], &previous_fatal[i], nullptr);
  for (std::size_t i = 0; i < other_signals.size(); ++i) sigaction(other_signals[i], &previous_other[i], nullptr);
  close(output_fd);
  output_fd = -1;
}

int terminal_input_fd() { return input_fd; }
int terminal_output_fd() { return output_fd; }

void show_picture_screen(bool shown) {
  if (shown) {
    picture_shown = 1;
    write_bounded(output_fd, enter_picture, sizeof enter_picture - 1, patient_ms);
  } else {
    write_bounded(output_fd, leave_picture, sizeof leave_picture - 1, patient_ms);
    picture_shown = 0;
  }
}

void write_fully(int fd, const char* data, std::size_t size) { write_bounded(fd, data, size, patient_ms); }

bool take_continued() {
  if (!continued) return false;
  continued = 0;
  return true;
}

bool take_resized() {
  if (!resized) return false;
  resized = 0;
  return true;
}

void read_terminal_size(int& columns, int& rows) {
  winsize size{};
  if (ioctl(output_fd, TIOCGWINSZ, &size) != 0) {
    columns = rows = 0;
    return;
  }
  columns = size.ws_col;
  rows = size.ws_row;
}

}  // namespace wj
