// Arbitrary bytes from a terminal through the reader of the answers to the start-up queries, as
// the device reads them: what is no answer goes on to the key decoder.
//
// Input: the bytes as they come, with a pause (flush) after each byte whose position's bit is set in
// the first byte. What the reader hands on must be the input with answers taken out, in order;
// without Esc in the input nothing is taken. After a pause nothing waits. The sizes told stay
// within what a terminal's size can hold, and the keys handed on decode to whole PC keys.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "display/terminal/key_decoder.h"
#include "display/terminal/terminal_answers.h"

namespace {

[[noreturn]] void report_fault(const char* what) {
  std::fprintf(stderr, "fault: %s\n", what);
  std::abort();
}

constexpr int largest_size = 65535;

bool within(int value, int most) { return value >= 0 && value <= most; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const unsigned pauses = data[0];
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  wj::AnswerReader reader;
  std::string passed;
  for (std::size_t i = 0; i < input.size(); ++i) {
    reader.feed(static_cast<std::uint8_t>(input[i]), passed);
    if (pauses >> (i % 8) & 1) {
      reader.flush(passed);
      if (reader.pending()) report_fault("an answer still waits after a pause");
    }
  }
  reader.flush(passed);
  if (reader.pending()) report_fault("an answer still waits after the last pause");

  // passed is input with stretches taken out: the bytes it keeps, in their order.
  std::size_t at = 0;
  for (const char c : passed) {
    while (at < input.size() && input[at] != c) ++at;
    if (at == input.size()) report_fault("a byte handed on that was not typed, or out of order");
    ++at;
  }
  if (input.find('\x1B') == std::string::npos && passed != input) report_fault("bytes without Esc were taken");

  const wj::TerminalAnswers& answers = reader.answers();
  if (!within(answers.pixel_width, largest_size) || !within(answers.pixel_height, largest_size) ||
      !within(answers.cell_width, largest_size) || !within(answers.cell_height, largest_size)) {
    report_fault("a size beyond what a terminal holds");
  }
  if (answers.colour_registers < 0) report_fault("a negative number of colour registers");

  wj::KeyDecoder decoder;
  std::string keys;
  for (const char c : passed) decoder.feed(static_cast<std::uint8_t>(c), keys);
  decoder.flush_pending(keys);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == '\0' && (i + 1 == keys.size() || keys[++i] == '\0')) report_fault("the keys handed on are no whole keys");
  }
  return 0;
}
