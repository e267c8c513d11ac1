#include "shell/error_line.h"

#include <gtest/gtest.h>

#include <string>

namespace wj {
namespace {

TEST(ErrorLine, BytesATerminalWouldActOnAreShownNotSent) {
  const struct {
    std::string message;
    std::string shown;
  } cases[] = {
      {"unknown option '--sede'", "unknown option '--sede'"},           // plain text, quotes kept
      {"--seed: '\x1b[31mX' is not", "--seed: '\\x1b[31mX' is not"},    // an escape sequence
      {"a\tb\nc\rd\x7f", "a\\x09b\\x0ac\\x0dd\\x7f"},                     // C0 controls and DEL
      {"F\xc3\xbc\xc3\x9f" "e.png", "F\xc3\xbc\xc3\x9f" "e.png"},         // UTF-8 stays as it is
      {"\xe2\x96\x80 \xf0\x9f\x99\x82", "\xe2\x96\x80 \xf0\x9f\x99\x82"},  // three and four bytes
      {"\xc2\x9b" "31m", "\\xc2\\x9b31m"},                                 // C1 CSI written in UTF-8
      {"\x9b" "31m", "\\x9b31m"},                                          // C1 CSI as one byte
      {"\xc0\xaf", "\\xc0\\xaf"},                                          // an overlong form
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                                 // a surrogate
      {"\xe2\x96", "\\xe2\\x96"},                                          // cut short at the end
      {"\xe2(x", "\\xe2(x"},                                               // a lead byte without its tail
      {std::string("a\0b", 3), "a\\x00b"},                                 // a NUL inside
  };
  for (const auto& c : cases) EXPECT_EQ(printable_text(c.message), c.shown) << c.shown;
}

}  // namespace
}  // namespace wj
