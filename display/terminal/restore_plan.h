#pragma once
// What giving the terminal back takes, and taking it again, decided from what is in force. Pure:
// tty.cpp carries the steps out, in its signal handlers too (so nothing here allocates).
//
// Giving back, in order: throw away the frame bytes the terminal has not taken yet (so a stalled
// reader finds only the restore queued, and a slow one is not made to wait for a picture about to
// go), write the bytes that leave the picture or the text colours, then put back the saved modes.
// The bytes begin with CAN, which ends any escape sequence a cut-off frame left open, then ST,
// which ends a kitty image cut off (kitty takes CAN inside one as data; elsewhere ST alone does
// nothing).
#include <string_view>

namespace wj {

// What the terminal holds, as the flags of tty.cpp say.
struct TerminalState {
  bool held = false;           // raw modes and the handlers are in force
  bool picture_shown = false;  // alternate screen, hidden cursor
};

enum class WayOut : unsigned char {
  end,           // the program's own end, or leaving the picture for text
  fatal_signal,  // a signal whose default action ends the process
  stop,          // a job-control stop; the terminal is taken again on continuing
};

// Mouse reports (asked for by the terminal saver) end with the picture; ending them where they
// were never asked for does nothing.
inline constexpr std::string_view leave_picture_bytes =
    "\x18\x1B\\\x1B[?2026l\x1B[?1006l\x1B[?1003l\x1B[?1000l\x1B[0m\x1B[?25h\x1B[?1049l";
inline constexpr std::string_view leave_text_bytes = "\x1B[0m\x1B[?25h";
inline constexpr std::string_view enter_picture_bytes = "\x1B[?1049h\x1B[?25l";

// How long the bytes may wait for a terminal that takes nothing: a stop or an ordinary end has
// time for a slow link; a fatal signal must not hold the process long.
inline constexpr int patient_ms = 10000;
inline constexpr int hasty_ms = 1000;

struct RestoreSteps {
  bool flush_output = false;  // tcflush(TCOFLUSH)
  std::string_view bytes;     // written next, bounded by patience_ms
  int patience_ms = patient_ms;
  bool restore_modes = false;  // the saved termios
};

constexpr RestoreSteps plan_restore(TerminalState state, WayOut way) {
  RestoreSteps steps;
  if (!state.held) return steps;
  steps.flush_output = state.picture_shown;
  steps.bytes = state.picture_shown ? leave_picture_bytes : leave_text_bytes;
  steps.patience_ms = way == WayOut::fatal_signal ? hasty_ms : patient_ms;
  steps.restore_modes = way != WayOut::end;  // the program's own end puts the modes back itself, after the title
  return steps;
}

struct ResumeSteps {
  bool raw_modes = false;
  std::string_view bytes;  // written with patient_ms
};

// After a stop, once the process is continued in the foreground.
constexpr ResumeSteps plan_resume(TerminalState state) {
  ResumeSteps steps;
  if (!state.held) return steps;
  steps.raw_modes = true;
  if (state.picture_shown) steps.bytes = enter_picture_bytes;
  return steps;
}

}  // namespace wj
