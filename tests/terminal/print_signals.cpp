// print_signals: the terminal device's table of signals, one a line: name, number, and whether
// its default action ends or stops the process ("TERM 15 ends"). The end-to-end script reads it,
// so the script and the program cannot disagree on which signals give the terminal back.
#include <cstdio>

#include "display/terminal/handled_signals.h"

int main() {
  for (const wj::HandledSignal& s : wj::handled_signals()) {
    std::printf("%s %d %s\n", s.name, s.number, s.action == wj::SignalAction::ends ? "ends" : "stops");
  }
  return 0;
}
