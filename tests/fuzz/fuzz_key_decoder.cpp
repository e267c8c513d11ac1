// Arbitrary bytes from a terminal through the key decoder, with input pausing where the fuzzer says.
//
// Input: each byte of the stream is followed by a pause (flush_pending) when the matching bit of
// the first byte's rotation is set. The keys that come out must be whole PC keys: a byte that is
// not 0, or 0 and then a code that is not 0 (a scan code of display/pc_keys.h, Ctrl-@'s 3, or the
// unknown code); after a pause nothing waits; and a stream without Esc comes out as typed, but for
// NUL (Ctrl-@) and DEL (Backspace).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "display/pc_keys.h"
#include "display/terminal/key_decoder.h"

namespace {

[[noreturn]] void report_fault(const char* what) {
  std::fprintf(stderr, "fault: %s\n", what);
  std::abort();
}

bool known_code(std::uint8_t code) {
  if (code == wj::unknown_scan_code || code == 0x03) return true;
  for (const wj::PcKey& key : wj::pc_keys) {
    if (key.two_bytes && key.byte == code) return true;
  }
  return false;
}

void check_whole_keys(const std::string& keys) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] != '\0') continue;
    if (i + 1 == keys.size()) report_fault("a key cut after its 0");
    const auto code = static_cast<std::uint8_t>(keys[++i]);
    if (code == 0) report_fault("0, 0 typed");
    if (!known_code(code)) report_fault("a scan code of no key");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const unsigned pauses = data[0];
  wj::KeyDecoder decoder;
  std::string keys;
  bool escape_typed = false;
  for (std::size_t i = 1; i < size; ++i) {
    const std::size_t before = keys.size();
    decoder.feed(data[i], keys);
    if (keys.size() - before > 6) report_fault("one byte typed more than three keys");
    escape_typed = escape_typed || data[i] == 0x1B;
    if (pauses >> (i % 8) & 1) {
      decoder.flush_pending(keys);
      if (decoder.pending()) report_fault("a sequence still waits after a pause");
    }
  }
  decoder.flush_pending(keys);
  if (decoder.pending()) report_fault("a sequence still waits after the last pause");
  check_whole_keys(keys);

  if (!escape_typed) {
    std::string expected;
    for (std::size_t i = 1; i < size; ++i) {
      if (data[i] == 0) {
        expected += std::string{'\0', '\x03'};
      } else if (data[i] == 0x7F) {
        expected += '\b';
      } else {
        expected += static_cast<char>(data[i]);
      }
    }
    if (keys != expected) report_fault("bytes without Esc did not come out as typed");
  }
  return 0;
}
