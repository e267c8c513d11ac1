// foreground_job PIDFILE COMMAND [ARG...]: runs the command as a foreground job of the terminal,
// as a job-control shell does: in a process group of its own that holds the terminal, with this
// process (same session) waiting as its parent. So SIGTSTP stops the command instead of being
// discarded, as it would be in an orphaned process group. Writes the command's pid to PIDFILE;
// exits with its status, or 128 + the signal that killed it. SIGUSR1 makes it take the terminal
// for its own process group, as a shell does once a job stops (so a SIGCONT then is bg); SIGUSR2
// gives the terminal to the command again, as fg does. With WJ_JOB_IN_BACKGROUND=1 in its
// environment the command starts as a background job (command &): the terminal stays with this
// process until SIGUSR2.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

volatile pid_t command_group = 0;

void take_terminal_back(int) { tcsetpgrp(STDIN_FILENO, getpgrp()); }
void hand_terminal_over(int) { tcsetpgrp(STDIN_FILENO, command_group); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: foreground_job PIDFILE COMMAND [ARG...]\n");
    return 2;
  }
  std::signal(SIGTTOU, SIG_IGN);  // handing the terminal over and back from a background group
  const char* in_background = std::getenv("WJ_JOB_IN_BACKGROUND");
  const bool background = in_background != nullptr && std::string_view(in_background) == "1";
  unsetenv("WJ_JOB_IN_BACKGROUND");
  const pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    setpgid(0, 0);
    if (!background) tcsetpgrp(STDIN_FILENO, getpid());
    std::signal(SIGTTOU, SIG_DFL);
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  setpgid(child, child);
  if (background) {
    tcsetpgrp(STDIN_FILENO, getpgrp());
  } else {
    tcsetpgrp(STDIN_FILENO, child);
  }
  command_group = child;
  std::signal(SIGUSR1, take_terminal_back);
  std::signal(SIGUSR2, hand_terminal_over);
  if (std::FILE* file = std::fopen(argv[1], "w")) {
    std::fprintf(file, "%d\n", static_cast<int>(child));
    std::fclose(file);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  tcsetpgrp(STDIN_FILENO, getpgrp());
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
