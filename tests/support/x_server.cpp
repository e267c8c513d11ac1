/*
 * Starts a private virtual X server and the programs run against it, and turns their results into
 * values a test can compare. The constructor blocks until the server has reported its display
 * number over a pipe, so a finished object has a display that accepts clients. Both the server and
 * the programs are spawned with argument and environment vectors that the caller edits first and
 * then passes through c_strings. The process id from start_program is the caller's to wait for,
 * and exit_status reads the status that wait gives.
 */
#include "support/x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <spng.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace wj::xtest {

XServer::XServer(const std::vector<std::string>& screens) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  // -noreset: by default the server resets when its last client leaves, and a program that
  // connects during the reset fails to open the display; each case here starts a new program.
  std::vector<std::string> args{"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-noreset"};
  // Two entries A and B become -screen 0 A -screen 1 B, so the position in the vector is the X
  // screen number.
  for (std::size_t n = 0; n < screens.size(); ++n) args.insert(args.end(), {"-screen", std::to_string(n), screens[n]});
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> env = environment_without(session_entries, {});
  const int failed = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, c_strings(args).data(), c_strings(env).data());
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's copy of the write end closed, a server that exits early ends the pipe and
  // read returns 0; otherwise poll would sit out its 30 seconds.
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
  // kill with -1 would signal every process this user may signal, so only a real child id gets
  // through.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

std::vector<std::string> environment_without(const std::vector<std::string>& dropped,
                                             const std::vector<std::string>& extra) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool drop = false;
    // The match counts only at position 0: DISPLAY= drops DISPLAY=:0 but leaves
    // WAYLAND_DISPLAY=wayland-0 alone.
    for (const std::string& prefix : dropped) drop = drop || entry.rfind(prefix, 0) == 0;
    if (!drop) out.push_back(entry);
  }
  // An extra entry does not replace an inherited one of the same name, so that name has to be in
  // dropped as well.
  out.insert(out.end(), extra.begin(), extra.end());
  return out;
}

std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

pid_t start_program(const std::string& binary, std::vector<std::string> argv, std::vector<std::string> environment,
                    const std::string& output_file, const std::string& errors_file) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (errors_file.empty()) {
    // Runs after descriptor 1 is opened, since actions apply in order; sharing one file offset
    // keeps the two streams from overwriting each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, errors_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, binary.c_str(), &actions, nullptr, c_strings(argv).data(),
                                 c_strings(environment).data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed) throw std::runtime_error("cannot start " + binary);
  return pid;
}

int exit_status(int wait_status) {
  // A process killed by SIGTERM, signal 15, gives 143, as in a shell.
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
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
      // The size is set only after a full decode, so a failure at any step leaves width 0.
      image.width = static_cast<int>(header.width);
      image.height = static_cast<int>(header.height);
    } else {
      image.rgb.clear();
    }
  }
  spng_ctx_free(ctx);
  return image;
}

}  // namespace wj::xtest
