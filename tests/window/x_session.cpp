#include "x_session.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <spng.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace wj::xtest {
namespace {

std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// The process environment without our settings, a display or a runtime folder, plus extra.
std::vector<std::string> environment_with(const std::vector<std::string>& extra) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("WOBBLEJAR_", 0) == 0 || entry.rfind("DISPLAY=", 0) == 0 ||
        entry.rfind("WAYLAND_DISPLAY=", 0) == 0 || entry.rfind("XDG_RUNTIME_DIR=", 0) == 0) {
      continue;
    }
    out.push_back(entry);
  }
  out.insert(out.end(), extra.begin(), extra.end());
  return out;
}

std::string run_capture(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

Image decode_png(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Image image;
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, bytes.data(), bytes.size());
  spng_ihdr header{};
  std::size_t size = 0;
  if (spng_get_ihdr(ctx, &header) == 0 && spng_decoded_image_size(ctx, SPNG_FMT_RGB8, &size) == 0) {
    image.rgb.resize(size);
    if (spng_decode_image(ctx, image.rgb.data(), size, SPNG_FMT_RGB8, 0) == 0) {
      image.width = static_cast<int>(header.width);
      image.height = static_cast<int>(header.height);
    } else {
      image.rgb.clear();
    }
  }
  spng_ctx_free(ctx);
  return image;
}

}  // namespace

XServer::XServer(const std::string& screen) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  // -noreset: by default the server resets when its last client leaves, and a program that
  // connects during the reset fails to open the display; each case here starts a new program.
  std::vector<std::string> args{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                                "-nolisten", "tcp", "-noreset"};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> env = environment_with({});
  const int failed = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, c_strings(args).data(), c_strings(env).data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (failed) {
    close(fds[0]);
    throw std::runtime_error("cannot start Xvfb");
  }
  // Xvfb writes its display number once it accepts clients.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  while (poll(&p, 1, 30000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) throw std::runtime_error("Xvfb gave no display number");
  display_ = ":" + number;
}

XServer::~XServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

Program::Program(const std::string& binary, const XServer& server, const std::vector<std::string>& environment,
                 const std::string& output_file)
    : server_(server), output_file_(output_file) {
  std::vector<std::string> extra;
  const bool names_a_display = std::any_of(environment.begin(), environment.end(),
                                           [](const std::string& entry) { return entry.rfind("DISPLAY=", 0) == 0; });
  if (!names_a_display) extra.push_back("DISPLAY=" + server.display());
  extra.insert(extra.end(), environment.begin(), environment.end());
  std::vector<std::string> env = environment_with(extra);
  std::vector<std::string> args{binary};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, (output_file + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int failed = posix_spawn(&pid_, binary.c_str(), &actions, nullptr, c_strings(args).data(),
                                 c_strings(env).data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed) throw std::runtime_error("cannot start " + binary);
}

Program::~Program() {
  if (!ended_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

std::string Program::x(const std::string& command) const {
  return run_capture("DISPLAY=" + server_.display() + " " + command + " 2>/dev/null");
}

std::optional<std::string> Program::find_window(Clock::duration timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    std::istringstream ids(x("xdotool search --onlyvisible --pid " + std::to_string(pid_) + " --name '^Wobblejar$'"));
    if (ids >> window_) {
      x("xdotool windowfocus --sync " + window_);
      return window_;
    }
    std::this_thread::sleep_for(50ms);
  }
  return std::nullopt;
}

Image Program::screenshot() {
  const std::string path = output_file_ + ".png";
  const auto deadline = Clock::now() + 10s;
  Image image;
  do {  // import can fail on a busy server; try again
    std::remove(path.c_str());
    x("import -window " + window_ + " png:" + path);
    image = decode_png(path);
  } while (image.width == 0 && Clock::now() < deadline);
  return image;
}

std::optional<Image> Program::wait_for_screen(const std::function<bool(const Image&)>& accept,
                                              Clock::duration timeout) {
  const auto deadline = Clock::now() + timeout;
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
  XCloseDisplay(display);
}

bool Program::running() {
  if (ended_) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
  ended_ = true;
  return false;
}

std::optional<int> Program::wait_for_exit(Clock::duration timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      ended_ = true;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(20ms);
  }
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
