/*
 * Checks the decisions made from the environment before drawing on a terminal: whether to refuse
 * it, whether the locale is UTF-8, and which glyphs follow from that. Each test walks a table of
 * cases, and the functions take the variables' values as arguments, so the real environment plays
 * no part.
 */
#include "display/terminal/capability.h"

#include <gtest/gtest.h>

#include <string>

namespace wj {
namespace {

// The first cursor flag keeps a missing terminfo entry apart from one that lacks cup: glasstty is
// refused for {true, false}, while kitty-direct passes with {false, false}.
TEST(RefuseTerminal, OnlyTerminalsThatCannotMoveTheCursor) {
  const struct {
    const char* term;
    TerminfoCursor cursor;
    bool refused;
  } cases[] = {
      {"xterm-256color", {true, true}, false},
      {"dumb", {true, false}, true},
      {"dumb", {false, false}, true},   // no terminfo installed: the name says enough
      {"glasstty", {true, false}, true},  // an entry without cup
      {"kitty-direct", {false, false}, false},  // unknown here: taken for an ANSI terminal
      {nullptr, {false, false}, false},
      {"", {false, false}, false},
  };
  for (const auto& c : cases) {
    const std::string reason = refuse_terminal(c.term, c.cursor);
    EXPECT_EQ(!reason.empty(), c.refused) << (c.term ? c.term : "(unset)") << ": " << reason;
    if (c.refused) {
      // Joining c.term is valid only because every refused case has a non-null name.
      EXPECT_NE(reason.find(std::string("TERM=") + c.term), std::string::npos) << reason;
    }
  }
}

TEST(LocaleIsUtf8, FollowsLcAllThenLcCtypeThenLang) {
  const struct {
    const char *lc_all, *lc_ctype, *lang;
    bool utf8;
  } cases[] = {
      {"C.UTF-8", nullptr, nullptr, true},
      {nullptr, nullptr, "en_GB.UTF-8", true},
      {nullptr, nullptr, "de_DE.utf8", true},
      {nullptr, nullptr, "sr_RS.UTF-8@latin", true},
      {nullptr, "C.UTF-8", "C", true},
      {"C", "C.UTF-8", "en_GB.UTF-8", false},  // LC_ALL wins
      {"", "", "en_GB.UTF-8", true},           // empty counts as unset
      {nullptr, nullptr, nullptr, false},      // the C locale
      {nullptr, nullptr, "C", false},
      {nullptr, nullptr, "POSIX", false},
      {nullptr, nullptr, "en_US.ISO-8859-1", false},
      {nullptr, nullptr, "ja_JP.eucJP", false},
      {nullptr, nullptr, "UTF-8", false},  // no character set part
  };
  for (const auto& c : cases) {
    // A null variable is printed as a dash, since streaming a null char pointer is undefined.
    EXPECT_EQ(locale_is_utf8(c.lc_all, c.lc_ctype, c.lang), c.utf8)
        << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " " << (c.lang ? c.lang : "-");
  }
  EXPECT_EQ(choose_glyphs(true), Glyphs::half_blocks);
  EXPECT_EQ(choose_glyphs(false), Glyphs::spaces);
}

}  // namespace
}  // namespace wj
