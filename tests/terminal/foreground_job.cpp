// foreground_job PIDFILE COMMAND [ARG...]: runs the command as a foreground job of the terminal,
// as a job-control shell does: in a process group of its own that holds the terminal, with this
// process (same session) waiting as its parent. So SIGTSTP stops the command instead of being
// discarded, as it would be in an orphaned process group. Writes the command's pid to PIDFILE;
// exits with its status, or 128 + the signal that killed it.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: foreground_job PIDFILE COMMAND [ARG...]\n");
    return 2;
  }
  std::signal(SIGTTOU, SIG_IGN);  // handing the terminal over and back from a background group
  const pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    setpgid(0, 0);
    tcsetpgrp(STDIN_FILENO, getpid());
    std::signal(SIGTTOU, SIG_DFL);
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  setpgid(child, child);
  tcsetpgrp(STDIN_FILENO, child);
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
