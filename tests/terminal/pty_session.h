#pragma once
// wobblejar in a pseudo-terminal of its own, with this process as the terminal: it reads what the
// program writes (or stops reading, as a stalled terminal or link does), types keys, sets the size,
// and looks at the modes, the process and the bytes it got. The program runs as a shell's
// foreground job (foreground_job), so Ctrl-Z and the stop signals stop it as they would under a shell.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace wj::test {

using SteadyClock = std::chrono::steady_clock;

inline const std::string enter_picture = "\x1B[?1049h";
inline const std::string leave_picture = "\x1B[?1049l";
inline const std::string hide_cursor = "\x1B[?25l";
inline const std::string show_cursor = "\x1B[?25h";
inline const std::string begin_frame = "\x1B[?2026h";
inline const std::string title = "Wobblejar prototype, 5/99";

class PtySession {
 public:
  // Starts the program (or another command) on a new terminal of the given size; environment
  // entries replace or add to a plain one (TERM=xterm-256color, UTF-8, WOBBLEJAR_OUTPUT=terminal).
  PtySession(const std::string& pid_file, int columns, int rows, const std::vector<std::string>& environment = {},
             std::vector<std::string> command = {WJ_WOBBLEJAR}) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const std::string slave_name = ptsname(master_);
    slave_ = open(slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    resize(columns, rows);
    tcgetattr(slave_, &before_);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    std::vector<std::string> env = {"TERM=xterm-256color", "COLORTERM=truecolor", "LC_ALL=C.UTF-8",
                                    "WOBBLEJAR_OUTPUT=terminal", "WOBBLEJAR_RATE=35",
                                    std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")};
    for (const std::string& entry : environment) {
      const std::string name = entry.substr(0, entry.find('=') + 1);
      std::erase_if(env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
      env.push_back(entry);
    }
    command.insert(command.begin(), {WJ_FOREGROUND_JOB, pid_file});
    job_ = fork();
    if (job_ == 0) {
      setsid();
      const int tty = open(slave_name.c_str(), O_RDWR);  // the session's controlling terminal
      dup2(tty, 0);
      dup2(tty, 1);
      dup2(tty, 2);
      // As a shell starts a job: every signal at its default action, none blocked.
      for (int n = 1; n < NSIG; ++n) signal(n, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      const rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      std::vector<char*> envp;
      for (std::string& e : env) envp.push_back(e.data());
      envp.push_back(nullptr);
      std::vector<char*> argv;
      for (std::string& a : command) argv.push_back(a.data());
      argv.push_back(nullptr);
      execve(WJ_FOREGROUND_JOB, argv.data(), envp.data());
      _exit(127);
    }
    pid_file_ = pid_file;
  }
  ~PtySession() {
    if (program_ > 0) kill(program_, SIGKILL);
    if (job_ > 0 && !ended_) {
      kill(job_, SIGKILL);
      waitpid(job_, nullptr, 0);
    }
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  bool started() const { return master_ >= 0 && slave_ >= 0 && job_ > 0; }

  // The program's pid, once foreground_job has written it.
  pid_t program() {
    if (program_ <= 0) {
      std::ifstream file(pid_file_);
      pid_t pid = 0;
      if (file >> pid && pid > 0) program_ = pid;
    }
    return program_;
  }

  void type(const std::string& keys) { (void)!write(master_, keys.data(), keys.size()); }
  // The size in cells, and of the text area in pixels (0 x 0: not told, as many terminals leave it).
  void resize(int columns, int rows, int pixel_width = 0, int pixel_height = 0) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_xpixel = static_cast<unsigned short>(pixel_width);
    size.ws_ypixel = static_cast<unsigned short>(pixel_height);
    ioctl(master_, TIOCSWINSZ, &size);
  }
  void set_reading(bool reading) { reading_ = reading; }
  bool reading() const { return reading_; }

  // Takes in what the program wrote, when reading.
  void pump() {
    if (!reading_) return;
    char buffer[65536];
    for (;;) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return;
      seen_.append(buffer, static_cast<std::size_t>(n));
    }
  }
  int master() const { return master_; }
  const std::string& seen() const { return seen_; }

  // True once foreground_job has ended; status() is its exit status (128 + signal for a signal).
  bool ended() {
    if (!ended_ && waitpid(job_, &status_, WNOHANG) == job_) {
      ended_ = true;
      ended_at_ = SteadyClock::now();
      program_ = -1;
    }
    return ended_;
  }
  int status() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_); }
  SteadyClock::time_point ended_at() const { return ended_at_; }

  // The program's state letter from /proc (T when stopped), or '?' when it is gone.
  char process_state() {
    std::ifstream stat("/proc/" + std::to_string(program()) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
  }
  bool stopped() { return process_state() == 'T'; }

  pid_t job() const { return job_; }

  // A field of /proc/PID/stat after the command name, counted from 3 as in proc(5): 8 is the
  // terminal's foreground process group.
  long long stat_field(int field) {
    std::ifstream stat("/proc/" + std::to_string(program()) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(line.substr(close + 2));
    std::string value;
    for (int i = 3; i <= field && rest >> value; ++i) {
    }
    return std::atoll(value.c_str());
  }

  // A line of /proc/PID/status or io, e.g. "VmHWM" or "wchar"; -1 when unknown.
  long long proc_value(const char* file, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(program()) + "/" + file);
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind(key + ":", 0) == 0) return std::atoll(line.c_str() + key.size() + 1);
    }
    return -1;
  }

  // The modes now equal those the terminal had before the program started.
  bool modes_as_before() const {
    termios now{};
    if (tcgetattr(slave_, &now) != 0) return false;
    return now.c_iflag == before_.c_iflag && now.c_oflag == before_.c_oflag && now.c_cflag == before_.c_cflag &&
           now.c_lflag == before_.c_lflag && std::equal(std::begin(now.c_cc), std::end(now.c_cc), std::begin(before_.c_cc));
  }

  // Where the bytes seen leave the terminal: main screen and cursor shown, as a person would see.
  bool on_main_screen() const { return last_of(leave_picture) >= last_of(enter_picture) || last_of(enter_picture) < 0; }
  bool cursor_shown() const { return last_of(show_cursor) >= last_of(hide_cursor) || last_of(hide_cursor) < 0; }
  long long last_of(const std::string& s) const {
    const auto at = seen_.rfind(s);
    return at == std::string::npos ? -1 : static_cast<long long>(at);
  }
  // Whether s appears after position from.
  bool seen_after(const std::string& s, long long from) const {
    return seen_.find(s, from < 0 ? 0 : static_cast<std::size_t>(from)) != std::string::npos;
  }

 private:
  int master_ = -1, slave_ = -1;
  pid_t job_ = -1, program_ = -1;
  std::string pid_file_;
  termios before_{};
  bool reading_ = true;
  std::string seen_;
  bool ended_ = false;
  int status_ = 0;
  SteadyClock::time_point ended_at_{};
};

// Pumps every session until done() or the deadline; true when done() held.
inline bool pump_until(std::vector<std::unique_ptr<PtySession>>& sessions, SteadyClock::duration limit,
                       const std::function<bool()>& done) {
  const auto deadline = SteadyClock::now() + limit;
  for (;;) {
    std::vector<pollfd> fds;
    for (auto& s : sessions) {
      if (s->reading()) fds.push_back({s->master(), POLLIN, 0});
    }
    poll(fds.data(), fds.size(), 20);
    for (auto& s : sessions) s->pump();
    if (done()) return true;
    if (SteadyClock::now() >= deadline) return false;
  }
}

}  // namespace wj::test
