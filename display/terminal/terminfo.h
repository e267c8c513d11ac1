#pragma once
// What the terminal's terminfo entry says about colours and the cursor.
#include "display/terminal/capability.h"

namespace wj {

struct TerminfoColours {
  bool direct = false;  // the RGB or Tc flag: 24-bit colour
  int colours = -1;     // the colors number; -1 when there is no entry
};

// Looks up the entry named by TERM for the terminal on fd.
TerminfoColours query_terminfo_colours(int fd);
TerminfoCursor query_terminfo_cursor(int fd);

}  // namespace wj
