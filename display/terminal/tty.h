#pragma once
// Holds the terminal while the program runs and gives it back exactly as it was on every way out.
//
// take_terminal puts the input in raw mode (no echo, no line editing, no signals from keys) and
// installs the signal handlers. On SIGTERM, SIGHUP, SIGINT, SIGQUIT and on crashes (SIGSEGV,
// SIGABRT, SIGBUS, SIGFPE) a handler writes a precomputed restore string, puts back the saved
// termios and dies of the same signal. SIGTSTP restores and stops; on continuing the terminal is
// taken back and continued() reports it, so the caller redraws. The handlers use only
// async-signal-safe calls.
#include <cstddef>

namespace wj {

// Throws std::runtime_error when input or output is not a terminal. Frames go to output_fd, which
// is a non-blocking descriptor of the terminal of its own (so the shell's descriptor keeps its flags).
void take_terminal();
// Leaves the alternate screen if it is in use, restores termios and the previous signal actions.
void give_back_terminal();

int terminal_input_fd();
int terminal_output_fd();

// Enters (alternate screen, hidden cursor) or leaves the picture screen; the restore string
// follows, so a signal handler leaves whichever is in force.
void show_picture_screen(bool shown);

// Writes all bytes to fd; gives up only when the terminal has taken nothing for ten seconds.
void write_fully(int fd, const char* data, std::size_t size);

// True once after SIGCONT (the terminal may show anything now) or SIGWINCH (new size).
bool take_continued();
bool take_resized();

// The terminal's size in cells; 0 x 0 when it cannot be had.
void read_terminal_size(int& columns, int& rows);

}  // namespace wj
