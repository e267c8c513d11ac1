#pragma once
// The wobblejar process shown on a private virtual X server (support/x_server.h): start it, find
// the window, screenshot it, type keys, ask it to close, and wait for the end.
// Everything is polled against deadlines, so a slow machine only makes a test slower.
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/x_server.h"

namespace wj::xtest {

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
  Image screenshot_of_screen();  // the whole screen, whatever covers it
  std::string window_facts() const;  // what xwininfo says of the window: place, size, parent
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
  Image screenshot_of(const std::string& window);   // an X window id, or root
  const XServer& server_;
  pid_t pid_ = -1;
  std::string output_file_, window_;
  bool ended_ = false;
};

}  // namespace wj::xtest
