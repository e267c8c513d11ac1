// Kept apart: the terminfo header defines macros with everyday names (columns, lines).
#include "display/terminal/terminfo.h"

#include <curses.h>
#include <term.h>

namespace wj {

TerminfoColours query_terminfo_colours(int fd) {
  TerminfoColours result;
  int error = 0;
  // With an error pointer given, setupterm returns its failure instead of printing a message and
  // exiting.
  if (setupterm(nullptr, fd, &error) != OK) return result;
  result.direct = tigetflag("RGB") > 0 || tigetflag("Tc") > 0;
  result.colours = tigetnum("colors");
  if (result.colours < 0) result.colours = -1;
  // Detached first, so that curses keeps no pointer to the entry about to be freed.
  TERMINAL* entry = set_curterm(nullptr);
  del_curterm(entry);
  return result;
}

TerminfoCursor query_terminfo_cursor(int fd) {
  TerminfoCursor result;
  int error = 0;
  if (setupterm(nullptr, fd, &error) != OK) return result;
  result.entry_found = true;
  const char* cup = tigetstr("cup");
  // tigetstr gives null for an absent capability and -1 as a pointer for a name that is no string
  // capability.
  result.addressable = cup != nullptr && cup != reinterpret_cast<char*>(-1);
  TERMINAL* entry = set_curterm(nullptr);
  del_curterm(entry);
  return result;
}

}  // namespace wj
