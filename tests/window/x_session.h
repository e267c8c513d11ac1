#pragma once
// A private virtual X server for end-to-end tests, and the wobblejar process shown on it: start
// both, find the window, screenshot it, type keys, ask it to close, and wait for the end.
// Everything is polled against deadlines, so a slow machine only makes a test slower.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace wj::xtest {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // 3 bytes a pixel, row by row
  std::uint32_t at(int x, int y) const {
    const std::uint8_t* p = &rgb[static_cast<std::size_t>((y * width + x) * 3)];
    return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
  }
};

// Xvfb on a display number it picks itself; stopped when this goes. screen: WIDTHxHEIGHTxDEPTH.
class XServer {
 public:
  explicit XServer(const std::string& screen = "1600x1200x24");
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  const std::string& display() const { return display_; }  // ":N"

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// One run of wobblejar on the server, its standard output kept in a file.
class Program {
 public:
  // The server's display unless environment names one (DISPLAY=...).
  Program(const std::string& binary, const XServer& server, const std::vector<std::string>& environment,
          const std::string& output_file);
  ~Program();  // kills the program if it is still running
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t pid() const { return pid_; }
  // The window's X id once it is shown, or empty at the deadline.
  std::optional<std::string> find_window(Clock::duration timeout = 20s);
  Image screenshot();
  // Polls screenshots until one satisfies accept and gives that one; nothing at the deadline.
  std::optional<Image> wait_for_screen(const std::function<bool(const Image&)>& accept,
                                       Clock::duration timeout = 20s);
  std::string title() const;          // the window's title as the window manager reads it
  void type(const std::string& key);  // an xdotool key name (space, p, Escape), to the focused window
  void resize(int width, int height);
  void request_close();  // what the window manager sends for the close button
  bool running();
  std::optional<int> wait_for_exit(Clock::duration timeout = 20s);  // exit status
  std::string output() const;  // its standard output so far
  std::string errors() const;  // its standard error so far

 private:
  std::string x(const std::string& command) const;  // runs a command against the server
  const XServer& server_;
  pid_t pid_ = -1;
  std::string output_file_, window_;
  bool ended_ = false;
};

}  // namespace wj::xtest
