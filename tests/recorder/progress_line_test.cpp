// The progress line as a person sees it: wobblejar-record run with its standard error on a
// pseudo-terminal, everything the terminal was sent read back and taken apart at each carriage return.
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "display/recorder/progress.h"
#include "recorder/recording.h"

namespace wj {
namespace {

using test::RecordFiles;

struct TerminalRun {
  std::string output;  // all the terminal was sent
  double seconds = 0;  // from start to end, as seen from outside
  int status = -1;
};

TerminalRun run_on_a_terminal(const std::vector<std::string>& args) {
  TerminalRun run;
  int terminal = -1;
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child == 0) {
    std::vector<char*> argv;
    const std::string program = std::string(WJ_BUILD_DIR) + "/wobblejar-record";
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  // Read until the terminal closes (EIO once the recorder has ended), or a deadline passes.
  const auto give_up = start + std::chrono::seconds(120);
  char buffer[4096];
  while (std::chrono::steady_clock::now() < give_up) {
    const ssize_t n = ::read(terminal, buffer, sizeof buffer);
    if (n > 0) run.output.append(buffer, static_cast<std::size_t>(n));
    else if (n < 0 && errno == EINTR) continue;
    else break;
  }
  int status = 0;
  if (::waitpid(child, &status, WNOHANG) == 0) ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ::close(terminal);
  return run;
}

TEST_F(RecordFiles, ProgressOnATerminalIsOneLineUpdatedAtMostTenTimesASecond) {
  constexpr long passes = 100'000;
  const TerminalRun run = run_on_a_terminal({"--seed", "1", "--passes", std::to_string(passes), at("long.png")});
  ASSERT_EQ(run.status, 0) << run.output;

  // Each update begins with a carriage return and rewrites the line; the terminal turns the closing
  // line's newline into CR LF.
  std::vector<std::string> parts;
  for (std::size_t at_part = 0; at_part < run.output.size();) {
    const std::size_t next = run.output.find('\r', at_part + 1);
    parts.push_back(run.output.substr(at_part, next == std::string::npos ? std::string::npos : next - at_part));
    at_part = next == std::string::npos ? run.output.size() : next;
  }
  const std::regex progress(R"(\rwobblejar-record: pass (\d+) of 100000, (\d+) passes/s, (\d+):(\d\d) left\x1b\[K)");
  long last_pass = 0;
  int updates = 0;
  for (const std::string& part : parts) {
    std::smatch match;
    if (!std::regex_match(part, match, progress)) continue;
    ++updates;
    const long pass = std::stol(match[1]);
    EXPECT_GT(pass, last_pass) << "passes done only grow";
    EXPECT_GT(std::stol(match[2]), 0);
    last_pass = pass;
  }
  ASSERT_GE(parts.size(), 2u) << run.output;
  EXPECT_GE(updates, 1) << "a run of " << run.seconds << " s shows its progress:\n" << run.output;
  EXPECT_EQ(updates, static_cast<int>(parts.size()) - 2) << "nothing else on the line:\n" << run.output;
  EXPECT_LE(updates, run.seconds * 10 + 1) << "at most ten a second over " << run.seconds << " s";
  // Then the line is cleared and the closing line stands in its place, as without a terminal.
  EXPECT_EQ(parts[parts.size() - 2].rfind("\r\x1b[Kwobblejar-record: 100000 passes, 1 frame, " + at("long.png"), 0), 0u)
      << parts[parts.size() - 2];
  EXPECT_EQ(parts.back(), "\r\n");
}

TEST(ProgressLine, SaysPassesRateAndTimeLeft) {
  const struct {
    long pass, passes;
    double seconds;
    const char* line;
  } cases[] = {
      {0, 700, 0.0, "pass 0 of 700"},
      {1200, 70000, 0.5, "pass 1200 of 70000, 2400 passes/s, 0:29 left"},
      {500, 1000, 1.0, "pass 500 of 1000, 500 passes/s, 0:01 left"},
      {1000, 1000, 2.0, "pass 1000 of 1000, 500 passes/s, 0:00 left"},
      {100, 100'000'000, 0.1, "pass 100 of 100000000, 1000 passes/s, 27:46:40 left"},
      {1, 3601, 1.0, "pass 1 of 3601, 1 passes/s, 1:00:00 left"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(record::describe_progress(c.pass, c.passes, c.seconds), c.line);
  }
}

}  // namespace
}  // namespace wj
