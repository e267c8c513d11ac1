#pragma once
// What the end-to-end tests on a private virtual X server share: the server itself, started on a
// display number it picks, screenshots decoded from PNG, and the processes started on it with the
// environment of the test stripped of whatever would point them at another display or setting.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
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
  explicit XServer(const std::string& screen = "1600x1200x24") : XServer(std::vector<std::string>{screen}) {}
  explicit XServer(const std::vector<std::string>& screens);  // X screens 0, 1, ...
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  const std::string& display() const { return display_; }  // ":N"

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The beginnings of the environment entries a session on the server is started without: our
// settings, a display, a Wayland display and a runtime folder.
inline const std::vector<std::string> session_entries{"WOBBLEJAR_", "DISPLAY=", "WAYLAND_DISPLAY=",
                                                      "XDG_RUNTIME_DIR="};

// The process environment without the entries that start with one of dropped, plus extra.
std::vector<std::string> environment_without(const std::vector<std::string>& dropped,
                                             const std::vector<std::string>& extra);

// The strings as a null-ended array for exec; valid while strings is.
std::vector<char*> c_strings(std::vector<std::string>& strings);

// Starts binary with argv (argv[0] included) and environment, standard input from /dev/null,
// standard output to output_file and standard error to errors_file, or to the output when that is
// empty. Throws when it cannot start.
pid_t start_program(const std::string& binary, std::vector<std::string> argv, std::vector<std::string> environment,
                    const std::string& output_file, const std::string& errors_file = "");

// What waitpid's status says of an ended process: its exit status, or 128 + the signal that killed it.
int exit_status(int wait_status);

// The standard output of a shell command.
std::string run_capture(const std::string& command);

// The PNG file as RGB; width 0 and no pixels when it cannot be read.
Image decode_png(const std::string& path);

}  // namespace wj::xtest
