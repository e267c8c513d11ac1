// Arbitrary bytes as the XSCREENSAVER_WINDOW a daemon hands the screensaver (up to the first NUL
// byte, as an environment value ends there), with --root as the daemon starts it.
//
// The variable is taken exactly when a plain reading accepts it: decimal digits, or 0x / 0X and hex
// digits, of a value from 1 to 0xFFFFFFFF; then the saver draws in that window. Empty, it draws in the
// root window; anything else is a usage error that names the variable.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "shell/saver_options.h"

namespace {

using namespace wj::saver;

[[noreturn]] void report_fault(const char* what, const std::string& input) {
  std::fprintf(stderr, "fault: %s, for '%s'\n", what, input.c_str());
  std::abort();
}

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// The window id the text names, read digit by digit; nothing for any other text.
std::optional<std::uint32_t> plain_reading(const std::string& text) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const int base = hex ? 16 : 10;
  const std::string digits = hex ? text.substr(2) : text;
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (digit_value(c) >= base) return std::nullopt;
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit_value(c));
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  if (value == 0) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string value(reinterpret_cast<const char*>(data), size);
  value = value.substr(0, value.find('\0'));
  Options root;
  root.root = true;
  const std::optional<std::uint32_t> expected = plain_reading(value);
  try {
    const Placement placement = choose_placement(root, value.c_str());
    if (placement.target != Target::given_window) report_fault("--root drawing in windows of its own", value);
    if (value.empty() ? placement.window != 0 : placement.window != expected) {
      report_fault(value.empty() ? "unset, not the root window" : "a window other than the one named", value);
    }
  } catch (const wj::UsageError& e) {
    if (value.empty() || expected) report_fault("a window id refused", value);
    if (std::string(e.what()).rfind(std::string(daemon_window_variable) + "='", 0) != 0) {
      report_fault("the refusal does not name the variable", value);
    }
  }
  // The option names a window over the variable, whatever the variable holds.
  Options given;
  given.window_id = 77;
  try {
    if (choose_placement(given, value.c_str()).window != 77) report_fault("the variable over --window-id", value);
  } catch (const wj::UsageError&) {
    report_fault("--window-id refused for the variable", value);
  }
  return 0;
}
