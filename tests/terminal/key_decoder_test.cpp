/*
 * Feeds raw terminal bytes to a KeyDecoder one at a time and compares what it appends with the
 * bytes the program reads: a plain key as its own byte, a special key as 0 and then a scan code.
 * One table of sequences drives the parameterised test and is walked again to check that the zeros
 * stay unambiguous. Each decoding starts with a fresh decoder, so no half-read sequence passes
 * from one case to the next. The last tests watch a decoder in the middle of a sequence and give
 * it far too many digits.
 */
#include "display/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>

namespace wj {
namespace {

struct KeyCase {
  const char* name;
  std::string typed;   // bytes from the terminal
  bool pause;          // input pauses afterwards (the lone-Esc timeout runs out)
  std::string keys;    // bytes the program reads
};

// The braces keep the leading 0 and make the size 2; built from a C string, the result would end
// at that 0 and be empty.
std::string scan(char code) { return std::string{'\0', code}; }
// Must stay above key_cases, which copies it: within a source file such objects are initialised in
// the order they are defined.
const std::string unknown = scan(static_cast<char>(unknown_scan_code));

// Without the pause a lone Esc stays inside the decoder and is lost with it, so the result is
// empty.
std::string decode(const std::string& typed, bool pause) {
  KeyDecoder decoder;
  std::string out;
  for (char c : typed) decoder.feed(static_cast<std::uint8_t>(c), out);
  if (pause) decoder.flush_pending(out);
  return out;
}

class KeyDecoderTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyDecoderTable, GivesTheBytesAPcKeyboardWould) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(decode(c.typed, c.pause), c.keys);
}

// A hex escape takes in every hex digit that follows it, so a digit or a letter from A to F right
// after \x1B needs a split literal. Modifiers are expected to vanish: Ctrl+Up, with its 1;5, gives
// the same 0, 0x48 as Up.
const KeyCase key_cases[] = {
    {"PlainBytesAsTyped", " pP\r\b", false, " pP\r\b"},
    {"DelIsBackspace", "\x7f", false, "\b"},
    {"CtrlCIsAByte", "\x03", false, "\x03"},
    {"Up", "\x1B[A", false, scan(0x48)},
    {"Down", "\x1B[B", false, scan(0x50)},
    {"Right", "\x1B[C", false, scan(0x4D)},
    {"Left", "\x1B[D", false, scan(0x4B)},
    {"HomeLetter", "\x1B[H", false, scan(0x47)},
    {"EndLetter", "\x1B[F", false, scan(0x4F)},
    {"Ss3Up", "\x1BOA", false, scan(0x48)},
    {"Ss3Home", "\x1BOH", false, scan(0x47)},
    {"Ss3F1", "\x1BOP", false, scan(0x3B)},
    {"Ss3F4", "\x1BOS", false, scan(0x3E)},
    {"Ss3ModifiedF1", "\x1BO2P", false, scan(0x3B)},
    {"CtrlUp", "\x1B[1;5A", false, scan(0x48)},
    {"ShiftF3Letter", "\x1B[1;2R", false, scan(0x3D)},
    {"HomeTilde", "\x1B[1~", false, scan(0x47)},
    {"Insert", "\x1B[2~", false, scan(0x52)},
    {"Delete", "\x1B[3~", false, scan(0x53)},
    {"ShiftDelete", "\x1B[3;2~", false, scan(0x53)},
    {"EndTilde", "\x1B[4~", false, scan(0x4F)},
    {"PgUp", "\x1B[5~", false, scan(0x49)},
    {"PgDn", "\x1B[6~", false, scan(0x51)},
    {"F5", "\x1B[15~", false, scan(0x3F)},
    {"F6", "\x1B[17~", false, scan(0x40)},
    {"F10", "\x1B[21~", false, scan(0x44)},
    {"F11", "\x1B[23~", false, scan(static_cast<char>(0x85))},
    {"CtrlF12", "\x1B[24;5~", false, scan(static_cast<char>(0x86))},
    {"LinuxConsoleF1", "\x1B[[A", false, scan(0x3B)},
    {"LinuxConsoleF5", "\x1B[[E", false, scan(0x3F)},
    {"ShiftTab", "\x1B[Z", false, scan(0x0F)},
    {"KeypadFive", "\x1B[E", false, scan(0x4C)},
    {"NulIsCtrlAt", std::string(1, '\0'), false, scan(0x03)},
    {"F13", "\x1B[25~", false, unknown},
    {"FocusIn", "\x1B[I", false, unknown},
    {"UnknownLetter", "\x1B[Y", false, unknown},
    {"UnknownNumber", "\x1B[99~", false, unknown},
    {"PrivateMarker", "\x1B[?1u", false, unknown},
    {"KeysBackToBack", "a\x1B[A\x1BOBb", false, "a" + scan(0x48) + scan(0x50) + "b"},
    {"LoneEscAfterPause", "\x1B", true, "\x1B"},
    {"LoneEscWaitsWithoutPause", "\x1B", false, ""},
    {"TwoEscs", "\x1B\x1B", true, "\x1B\x1B"},
    {"EscThenLetterIsTwoKeys", "\x1Bx", false, "\x1Bx"},
    {"CutShortSequence", "\x1B[1;", true, unknown},
    {"ControlByteInsideSequence", "\x1B[1\x03", false, unknown + "\x03"},
};

INSTANTIATE_TEST_SUITE_P(Sequences, KeyDecoderTable, ::testing::ValuesIn(key_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The start loop waits for a byte that is not 0: every key, known or not, must give one.
TEST(KeyDecoder, EveryKeyGivesAByteThatIsNotZero) {
  for (const KeyCase& c : key_cases) {
    // The pause is forced here, whatever the entry says, so the lone Esc that waits in the table
    // gives its byte too.
    const std::string keys = decode(c.typed, true);
    if (keys.empty()) continue;
    EXPECT_TRUE(keys.find_first_not_of('\0') != std::string::npos) << c.name;
    // A 0 announces a scan code, so a second 0 behind it would leave the pair without a byte the
    // start loop accepts.
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
      EXPECT_FALSE(keys[i] == 0 && keys[i + 1] == 0) << c.name << ": 0, 0 at " << i;
    }
  }
}

TEST(KeyDecoder, ReportsAPendingSequenceUntilItEnds) {
  KeyDecoder decoder;
  std::string out;
  decoder.feed(0x1B, out);
  EXPECT_TRUE(decoder.pending());
  decoder.feed('[', out);
  decoder.feed('5', out);
  EXPECT_TRUE(decoder.pending());
  decoder.feed('~', out);
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(out, scan(0x49));
  decoder.flush_pending(out);  // nothing pending: nothing added
  EXPECT_EQ(out, scan(0x49));
}

TEST(KeyDecoder, OverlongParametersEndAsUnknownWithoutSwallowingLaterKeys) {
  // What lies between the first two bytes and the q is left open, since the decoder may give up
  // before the ~ and pass the rest on as keys. The shortest accepted result is 3 bytes: two for
  // the unknown key and one for q.
  const std::string out = decode("\x1B[" + std::string(40, '1') + "~q", false);
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(out.substr(0, 2), unknown);
  EXPECT_EQ(out.back(), 'q');
}

}  // namespace
}  // namespace wj
