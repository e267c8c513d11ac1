#pragma once
// Whether a terminal can show the picture at all, and in which characters. Pure: the caller hands
// in TERM, what the terminfo entry says and the locale's settings.
//
// The picture needs cursor addressing: a terminal without it (TERM=dumb, or an entry that lacks
// "cup") is refused with one line. An entry that cannot be found (or no TERM) is taken for an ANSI
// terminal, as most are. The half blocks are UTF-8; in a locale whose character set is not UTF-8 the picture
// is drawn with coloured spaces instead, one colour to a cell (half the height's detail).
#include <string>

namespace wj {

struct TerminfoCursor {
  bool entry_found = false;
  bool addressable = false;  // the entry has cursor addressing (cup)
};

// Empty when the terminal can show the picture; else the reason, for one line on stderr.
std::string refuse_terminal(const char* term, TerminfoCursor cursor);

enum class Glyphs : unsigned char { half_blocks, spaces };

// The locale in force for characters (LC_ALL, else LC_CTYPE, else LANG; empty counts as unset)
// names UTF-8 as its character set, e.g. "C.UTF-8" or "de_DE.utf8".
bool locale_is_utf8(const char* lc_all, const char* lc_ctype, const char* lang);

Glyphs choose_glyphs(bool utf8);

}  // namespace wj
