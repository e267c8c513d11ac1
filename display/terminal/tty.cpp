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

#include "display/terminal/handled_signals.h"
#include "display/terminal/restore_plan.h"

namespace wj {
namespace {

termios saved_termios{};
termios raw_termios{};
int input_fd = -1;
int output_fd = -1;
bool controlling = false;  // the terminal is the process's controlling terminal
volatile std::sig_atomic_t held = 0;
volatile std::sig_atomic_t picture_shown = 0;
volatile std::sig_atomic_t continued = 0;
volatile std::sig_atomic_t continue_count = 0;  // SIGCONTs so far: tells a stop from a discarded one
volatile std::sig_atomic_t resized = 0;

std::array<struct sigaction, NSIG> previous_actions{};
std::array<bool, NSIG> replaced{};
sigset_t handler_mask{};
alignas(16) std::array<char, 65536> alternate_stack;

TerminalState current_state() { return {held != 0, picture_shown != 0}; }

// --- Async-signal-safe pieces, used by the handlers and the main path alike -----------------------

long long milliseconds_now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Write, poll and clock_gettime only. Gives up once the terminal has taken nothing for patience_ms.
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

void carry_out(const RestoreSteps& steps) {
  if (steps.flush_output) tcflush(output_fd, TCOFLUSH);
  write_bounded(output_fd, steps.bytes.data(), steps.bytes.size(), steps.patience_ms);
  if (steps.restore_modes) tcsetattr(input_fd, TCSANOW, &saved_termios);
}

void carry_out(const ResumeSteps& steps) {
  if (steps.raw_modes) tcsetattr(input_fd, TCSANOW, &raw_termios);
  write_bounded(output_fd, steps.bytes.data(), steps.bytes.size(), patient_ms);
}

void install(int signal_number, void (*handler)(int), struct sigaction* previous) {
  struct sigaction action{};
  action.sa_handler = handler;
  action.sa_mask = handler_mask;
  action.sa_flags = SA_RESTART | SA_ONSTACK;
  sigaction(signal_number, &action, previous);
}

void set_default_action(int signal_number) {
  struct sigaction fallback{};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal_number, &fallback, nullptr);
}

bool in_foreground(int fd) {
  const pid_t group = tcgetpgrp(fd);
  return group < 0 || group == getpgrp();
}

bool in_foreground() { return in_foreground(input_fd); }

void on_stop_signal(int signal_number);

// Stops the process by the signal's default action and returns once it is continued: true then,
// false when the stop was discarded (a process group without a shell to continue it).
bool stop_by(int signal_number) {
  const std::sig_atomic_t count_before = continue_count;
  set_default_action(signal_number);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  raise(signal_number);  // stops here
  sigprocmask(SIG_BLOCK, &just_this, nullptr);
  install(signal_number, on_stop_signal, nullptr);
  return continue_count != count_before;
}

void on_stop_signal(int signal_number) {
  const int saved_errno = errno;
  carry_out(plan_restore(current_state(), WayOut::stop));
  bool stopped = stop_by(signal_number);
  // Continued in the background (bg): stay stopped, as the terminal is the foreground's, until fg.
  while (stopped && held && !in_foreground()) stopped = stop_by(SIGTTOU);
  carry_out(plan_resume(current_state()));
  continued = 1;
  errno = saved_errno;
}

void on_fatal_signal(int signal_number) {
  carry_out(plan_restore(current_state(), WayOut::fatal_signal));
  held = 0;
  picture_shown = 0;
  set_default_action(signal_number);
  // Blocked until the handler returns, then delivered with the default action; a fault that
  // raised it faults again on return, with the default action in place.
  raise(signal_number);
}

void on_continue_signal(int) {
  continued = 1;
  continue_count = continue_count + 1;
}

void on_resize_signal(int) { resized = 1; }

// --- The main path ------------------------------------------------------------------------------

// The job-control signals wait while the terminal's state and its flag change together.
class JobControlDeferred {
 public:
  JobControlDeferred() {
    sigset_t job_control;
    sigemptyset(&job_control);
    for (const int s : {SIGTSTP, SIGTTIN, SIGTTOU}) sigaddset(&job_control, s);
    sigprocmask(SIG_BLOCK, &job_control, &before_);
  }
  ~JobControlDeferred() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
  JobControlDeferred(const JobControlDeferred&) = delete;
  JobControlDeferred& operator=(const JobControlDeferred&) = delete;

 private:
  sigset_t before_{};
};

// Whether the signal would stop this process now: at its default action and not blocked.
bool stops_now(int signal_number) {
  struct sigaction action{};
  sigset_t blocked;
  sigprocmask(SIG_BLOCK, nullptr, &blocked);
  return sigaction(signal_number, nullptr, &action) == 0 && action.sa_handler == SIG_DFL &&
         !sigismember(&blocked, signal_number);
}

// Started in the background (wobblejar &), the terminal and its modes are the shell's: nothing of
// it is read or changed until the job is brought to the foreground. Meanwhile the job is stopped,
// as job control stops a background job that touches its terminal; continued in the background
// (bg) it stops again. Where whoever started it made SIGTTOU unable to stop it, it waits awake.
void wait_for_foreground(int fd) {
  if (tcgetsid(fd) != getsid(0)) return;  // not the controlling terminal: no job control over it
  constexpr timespec awake_wait{0, 100'000'000};
  while (!in_foreground(fd)) {
    if (stops_now(SIGTTOU)) {
      kill(0, SIGTTOU);  // the whole job, as the terminal's own stop would
    } else {
      nanosleep(&awake_wait, nullptr);
    }
  }
}

termios make_raw(termios t, bool suspend_key) {
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  if (suspend_key) {
    // Ctrl-Z stops the job as users expect; Ctrl-C and Ctrl-\ stay keys that end the run through
    // the program's own end. NOFLSH: the suspend key must not throw away the restore once queued.
    t.c_lflag |= ISIG | NOFLSH;
    t.c_cc[VINTR] = _POSIX_VDISABLE;
    t.c_cc[VQUIT] = _POSIX_VDISABLE;
  }
  t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  // No output processing: the kernel would look at every byte of every frame for a newline to
  // turn into CR LF. Text lines are written with CR LF by the device itself.
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

void install_handlers() {
  sigfillset(&handler_mask);
  sigdelset(&handler_mask, SIGCONT);  // counted while a stop handler waits
  for (const HandledSignal& handled : handled_signals()) {
    const int n = handled.number;
    struct sigaction current{};
    // A signal ignored by whoever started the program stays ignored: it ends nothing.
    if (sigaction(n, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    install(n, handled.action == SignalAction::stops ? on_stop_signal : on_fatal_signal, &previous_actions[n]);
    replaced[n] = true;
  }
  install(SIGCONT, on_continue_signal, &previous_actions[SIGCONT]);
  replaced[SIGCONT] = true;
  install(SIGWINCH, on_resize_signal, &previous_actions[SIGWINCH]);
  replaced[SIGWINCH] = true;
}

void restore_handlers() {
  for (int n = 1; n < NSIG; ++n) {
    if (replaced[n]) sigaction(n, &previous_actions[n], nullptr);
    replaced[n] = false;
  }
}

}  // namespace

std::string describe_missing_terminal(bool input_is_terminal, bool output_is_terminal) {
  if (!input_is_terminal && !output_is_terminal) return "standard input and output are not a terminal";
  if (!input_is_terminal) return "standard input is not a terminal";
  if (!output_is_terminal) return "standard output is not a terminal";
  return "";
}

void take_terminal() {
  const std::string missing = describe_missing_terminal(isatty(STDIN_FILENO), isatty(STDOUT_FILENO));
  if (!missing.empty()) throw std::runtime_error(missing);
  const char* name = ttyname(STDOUT_FILENO);
  if (name == nullptr) throw std::runtime_error("cannot name the terminal");
  const int fd = open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error(std::string("cannot open ") + name + ": " + std::strerror(errno));
  input_fd = STDIN_FILENO;
  output_fd = fd;
  controlling = tcgetsid(input_fd) == getsid(0);
  picture_shown = 0;
  continued = 0;
  resized = 0;

  stack_t stack{};
  stack.ss_sp = alternate_stack.data();
  stack.ss_size = alternate_stack.size();
  sigaltstack(&stack, nullptr);
  for (;;) {
    wait_for_foreground(input_fd);
    if (tcgetattr(input_fd, &saved_termios) != 0) {
      close(fd);
      output_fd = -1;
      throw std::runtime_error("cannot read the terminal's modes");
    }
    raw_termios = make_raw(saved_termios, controlling);
    const JobControlDeferred deferred;
    // A stop before the signals were deferred may have left the job in the background: wait again.
    if (!in_foreground()) continue;
    install_handlers();
    held = 1;
    tcsetattr(input_fd, TCSANOW, &raw_termios);
    return;
  }
}

void give_back_terminal() {
  if (!held) return;
  {
    const JobControlDeferred deferred;
    if (picture_shown) {
      carry_out(plan_restore(current_state(), WayOut::end));
      picture_shown = 0;
    }
    tcflush(input_fd, TCIFLUSH);  // keys typed after the last one read do not spill into the shell
    tcsetattr(input_fd, TCSANOW, &saved_termios);
    held = 0;
    restore_handlers();
  }  // a stop that came meanwhile takes effect now, with the terminal given back
  close(output_fd);
  output_fd = -1;
}

int terminal_input_fd() { return input_fd; }
int terminal_output_fd() { return output_fd; }

void show_picture_screen(bool shown) {
  const JobControlDeferred deferred;
  if (shown) {
    picture_shown = 1;  // first: a signal in between leaves a screen that was never entered, harmlessly
    write_bounded(output_fd, enter_picture_bytes.data(), enter_picture_bytes.size(), patient_ms);
  } else {
    carry_out(plan_restore(current_state(), WayOut::end));
    picture_shown = 0;  // last: a signal in between leaves it once more, harmlessly
  }
}

void write_to_terminal(const char* data, std::size_t size, int patience_ms) {
  write_bounded(output_fd, data, size, patience_ms);
}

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

TerminalSize read_terminal_size() {
  winsize size{};
  if (ioctl(output_fd, TIOCGWINSZ, &size) != 0) return {};
  return {size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel};
}

}  // namespace wj
