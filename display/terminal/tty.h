#pragma once
// Holds the terminal while the program runs and gives it back exactly as it was on every way out.
//
// take_terminal first waits, stopped, until the process is in the foreground of its controlling
// terminal (started with &, it leaves the shell's terminal and modes alone until fg), then puts
// the input in raw mode (no echo, no line editing; of the keys that signal,
// only the suspend key Ctrl-Z is left, when this is the controlling terminal, and it does not flush
// output; no output processing, so a line of text must end in CR LF) and catches every signal whose default action ends or stops the process
// (handled_signals.h), but for those that whoever started the program set to be ignored: they stay
// ignored. A signal that ends the process throws away the unsent frame, writes the restore, puts
// back the saved termios and then takes its default action. A stop (SIGTSTP, SIGTTIN, SIGTTOU)
// does the same and stops; once continued in the foreground the terminal is taken back and
// take_continued() reports it, so the caller redraws. What each way out does is decided by
// restore_plan.h; the handlers carry it out with async-signal-safe calls only (write, poll,
// clock_gettime, tcflush, tcsetattr, tcgetpgrp, sigaction, sigprocmask, raise; nothing
// allocates), and every change of the terminal's state is made with the job-control signals
// blocked, so a stop never sees a state and its flag disagree.
#include <cstddef>
#include <string>

#include "display/terminal/restore_plan.h"
#include "display/terminal/terminal_geometry.h"

namespace wj {

// "standard output is not a terminal" and the like; empty when both are.
std::string describe_missing_terminal(bool input_is_terminal, bool output_is_terminal);

// Throws std::runtime_error when input or output is not a terminal. Frames go to output_fd, which
// is a non-blocking descriptor of the terminal of its own (so the shell's descriptor keeps its flags).
void take_terminal();
// Leaves the alternate screen if it is in use, restores termios and the previous signal actions.
void give_back_terminal();

int terminal_input_fd();
int terminal_output_fd();

// Enters (alternate screen, hidden cursor) or leaves the picture screen. Leaving throws away the
// frame bytes the terminal has not taken yet.
void show_picture_screen(bool shown);

// Writes all bytes to the terminal; gives up once it has taken nothing for patience_ms (patient_ms
// unless told), so a terminal that stops reading never holds the process for ever. With 0, only
// what the terminal takes at once.
void write_to_terminal(const char* data, std::size_t size, int patience_ms = patient_ms);

// True once after SIGCONT (the terminal may show anything now) or SIGWINCH (new size).
bool take_continued();
bool take_resized();

// The terminal's size in cells and its text area in pixels, as the terminal tells the kernel, in
// one ioctl; each field 0 when not told (all when it cannot be asked).
TerminalSize read_terminal_size();

}  // namespace wj
