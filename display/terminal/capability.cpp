/*
 * Turns environment strings and a terminfo result into a refusal message, a UTF-8 verdict and a
 * glyph choice, keeping no state.
 */
#include "display/terminal/capability.h"

#include <cctype>
#include <string_view>

namespace wj {

std::string refuse_terminal(const char* term, TerminfoCursor cursor) {
  // Building a string_view from a null pointer is undefined, so null becomes empty.
  const std::string_view name = term == nullptr ? "" : term;
  if (name == "dumb" || (cursor.entry_found && !cursor.addressable)) {
    return "the terminal (TERM=" + std::string(name) + ") cannot move its cursor, which the picture needs";
  }
  return "";
}

bool locale_is_utf8(const char* lc_all, const char* lc_ctype, const char* lang) {
  const char* chosen = "";
  for (const char* value : {lc_all, lc_ctype, lang}) {
    if (value != nullptr && *value != '\0') {
      chosen = value;
      break;
    }
  }
  std::string lowered;
  // Dropping case, hyphens and any @ modifier turns "de_DE.UTF-8@euro" into "de_de.utf8".
  for (const char* c = chosen; *c != '\0' && *c != '@'; ++c) {
    if (*c != '-') lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  }
  const auto dot = lowered.find('.');
  // A name without a dot, such as "C", gives false.
  return dot != std::string::npos && lowered.substr(dot + 1) == "utf8";
}

Glyphs choose_glyphs(bool utf8) { return utf8 ? Glyphs::half_blocks : Glyphs::spaces; }

}  // namespace wj
