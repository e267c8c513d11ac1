// The three programs' --help and --version where standard output cannot take them: a full device, a
// closed descriptor. A failed write is a failure: one line naming the program and the reason, and
// status 1; where the write goes through, the text and status 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/text.h"

namespace wj {
namespace {

namespace fs = std::filesystem;

enum class Out { regular_file, full_device, closed };

struct Ran {
  int status = -1;
  std::string out, err;
};

// The program with the one argument, standard output as asked and standard error in a file.
Ran run_program(const std::string& program, const std::string& argument, Out out) {
  const fs::path dir = fs::temp_directory_path() / ("wj-usage-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path out_file = dir / "out", err_file = dir / "err";
  const pid_t child = ::fork();
  if (child == 0) {
    const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(err, STDERR_FILENO);
    if (out == Out::closed) {
      ::close(STDOUT_FILENO);
    } else {
      const int fd = out == Out::full_device ? ::open("/dev/full", O_WRONLY)
                                             : ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(fd, STDOUT_FILENO);
    }
    const std::string path = std::string(WJ_BUILD_DIR) + "/" + program;
    ::execl(path.c_str(), path.c_str(), argument.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  Ran run{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), test::slurp(out_file),
          test::slurp(err_file)};
  fs::remove_all(dir);
  return run;
}

const char* const programs[] = {"wobblejar", "wobblejar-record", "wobblejar-saver"};
const char* const arguments[] = {"--help", "--version"};

TEST(UsageWrites, AFailedWriteIsOneLineAndStatus1) {
  const std::pair<Out, const char*> failures[] = {{Out::full_device, "No space left on device"},
                                                  {Out::closed, "Bad file descriptor"}};
  for (const char* program : programs) {
    for (const char* argument : arguments) {
      SCOPED_TRACE(std::string(program) + " " + argument);
      const Ran written = run_program(program, argument, Out::regular_file);
      EXPECT_EQ(written.status, 0) << written.err;
      EXPECT_EQ(written.err, "");
      EXPECT_NE(written.out.find(program), std::string::npos) << written.out;
      for (const auto& [out, reason] : failures) {
        const Ran failed = run_program(program, argument, out);
        EXPECT_EQ(failed.status, 1) << failed.err;
        EXPECT_EQ(failed.err, std::string(program) + ": cannot write to standard output: " + reason + "\n");
      }
    }
  }
}

}  // namespace
}  // namespace wj
