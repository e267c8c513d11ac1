#pragma once
// What the screensaver's end-to-end tests need on a private X server: windows made by the test,
// screenshots read straight from the server, wobblejar-saver started with arguments, and the recorder's
// pictures of the same run to tell which pass a screenshot shows.
#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "support/x_server.h"

namespace wj::savertest {

using namespace std::chrono_literals;
using xtest::Clock;

using Shot = xtest::Image;  // what a window shows, read from the server

struct Area {
  int x, y, width, height;
};

// The test's own connection to the server.
class XClient {
 public:
  explicit XClient(const std::string& display);
  ~XClient();
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  ::Display* display() const { return display_; }
  Window root() const { return DefaultRootWindow(display_); }
  Window make_window(int width, int height);  // mapped, black, at the top-left
  void resize(Window window, int width, int height);
  Shot shoot(Window window);  // what the window shows; empty when it cannot be read
  long event_masks(Window window);  // every client's event mask on the window, or -1 when it is gone

 private:
  ::Display* display_;
};

// One run of wobblejar-saver; killed when this goes if it has not ended.
class SaverProcess {
 public:
  SaverProcess(const std::string& display, const std::vector<std::string>& args,
               const std::vector<std::string>& environment = {});
  ~SaverProcess();
  SaverProcess(const SaverProcess&) = delete;
  SaverProcess& operator=(const SaverProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  std::optional<int> wait_for_exit(Clock::duration timeout);  // exit status, 128 + signal when killed
  char state();        // the process state letter from /proc (R, S, T, ...)
  long cpu_ticks();    // user + system time so far, in clock ticks
  std::string output() const;

 private:
  pid_t pid_ = -1;
  std::string output_file_;
  bool ended_ = false;
};

// The recorder's pictures of a run, each known by the colours of its 320 x 200 pixels.
class RecordedRun {
 public:
  // keys: the recorder's --keys list ("" for none).
  RecordedRun(std::uint32_t seed, long passes, const std::string& keys);
  // The pass whose picture the shot shows in area (sampled at each picture pixel's centre), if any.
  std::optional<long> pass_shown(const Shot& shot, Area area) const;
  long passes() const { return passes_; }

 private:
  long passes_;
  std::unordered_map<std::uint64_t, long> pass_of_picture_;
};

// The largest 4:3 area of a window of the given size, centred.
Area four_by_three_in(int width, int height);

// True when every pixel of the shot outside area is black.
bool black_outside(const Shot& shot, Area area);

// The SysV shared memory segments that process pid made and that still exist.
int shared_segments_of(pid_t pid);

std::string hex(Window window);

}  // namespace wj::savertest
