/*
 * Starts a program on an X server and handles it from outside: shell tools find its window, press
 * keys and take pictures, while waitpid tells when it ends. find_window has to succeed first,
 * because it stores the window id that the screenshots, title, resizing and closing use. Waiting
 * is done by polling against a deadline. Whoever reaps the process sets ended_, which the
 * destructor relies on.
 */
#include "x_session.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace wj::xtest {
Program::Program(const std::string& binary, const XServer& server, const std::vector<std::string>& environment,
                 const std::string& output_file)
    : server_(server), output_file_(output_file) {
  std::vector<std::string> extra;
  // An entry of the caller's own wins, even an empty "DISPLAY=", so a test can start the program
  // on an unreachable display.
  const bool names_a_display = std::any_of(environment.begin(), environment.end(),
                                           [](const std::string& entry) { return entry.rfind("DISPLAY=", 0) == 0; });
  if (!names_a_display) extra.push_back("DISPLAY=" + server.display());
  extra.insert(extra.end(), environment.begin(), environment.end());
  pid_ = start_program(binary, {binary}, environment_without(session_entries, extra), output_file,
                       output_file + ".err");
}

Program::~Program() {
  // After a successful waitpid the system may give the pid to another process, so only a program
  // not yet reaped is killed. The waitpid here leaves no zombie behind.
  if (!ended_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

// Error text is dropped, so a failed command shows only as missing output, which callers have to
// handle.
std::string Program::x(const std::string& command) const {
  return run_capture("DISPLAY=" + server_.display() + " " + command + " 2>/dev/null");
}

std::optional<std::string> Program::find_window(Clock::duration timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    // The name must match exactly, so a window whose title already carries a screen and palette is
    // not found.
    std::istringstream ids(x("xdotool search --onlyvisible --pid " + std::to_string(pid_) + " --name '^Wobblejar$'"));
    if (ids >> window_) {
      // type() names no window, so its keys go to the one with the focus.
      x("xdotool windowfocus --sync " + window_);
      return window_;
    }
    std::this_thread::sleep_for(50ms);
  }
  return std::nullopt;
}

Image Program::screenshot() { return screenshot_of(window_); }

Image Program::screenshot_of_screen() { return screenshot_of("root"); }

std::string Program::window_facts() const { return x("xwininfo -tree -id " + window_) + x("xwininfo -id " + window_); }

Image Program::screenshot_of(const std::string& window) {
  const std::string path = output_file_ + ".png";
  const auto deadline = Clock::now() + 10s;
  Image image;
  do {  // import can fail on a busy server; try again
    // Without this, a failed import would leave the previous picture to be read as a new one.
    std::remove(path.c_str());
    x("import -window " + window + " png:" + path);
    image = decode_png(path);
  } while (image.width == 0 && Clock::now() < deadline);
  // Still an empty image if every try failed; wait_for_screen skips those by their zero width.
  return image;
}

std::optional<Image> Program::wait_for_screen(const std::function<bool(const Image&)>& accept,
                                              Clock::duration timeout) {
  const auto deadline = Clock::now() + timeout;
  // The deadline is checked only between shots, so a slow screenshot can carry the wait past the
  // timeout.
  while (Clock::now() < deadline) {
    Image shot = screenshot();
    if (shot.width > 0 && accept(shot)) return shot;
    std::this_thread::sleep_for(50ms);
  }
  return std::nullopt;
}

void Program::type(const std::string& key) { x("xdotool key " + key); }

std::string Program::title() const {
  std::string name = x("xdotool getwindowname " + window_);
  while (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

void Program::resize(int width, int height) {
  x("xdotool windowsize --sync " + window_ + " " + std::to_string(width) + " " + std::to_string(height));
}

// Sends the message a window manager sends when its close button is used, so it also works on a
// server without one.
void Program::request_close() {
  Display* display = XOpenDisplay(server_.display().c_str());
  if (!display) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = std::stoul(window_);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
  // XSendEvent only queues the request; closing the connection also sends it out.
  XCloseDisplay(display);
}

bool Program::running() {
  if (ended_) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
  // waitpid has just reaped the program, so its pid must not be signalled or waited for again.
  ended_ = true;
  return false;
}

std::optional<int> Program::wait_for_exit(Clock::duration timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      ended_ = true;
      return exit_status(status);
    }
    std::this_thread::sleep_for(20ms);
  }
  // Still running at the deadline: it is left alone here, and the destructor ends it.
  return std::nullopt;
}

std::string Program::output() const {
  std::ifstream in(output_file_);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Program::errors() const {
  std::ifstream in(output_file_ + ".err");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace wj::xtest
