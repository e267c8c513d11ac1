/*
 * Parses option numbers strictly, reporting bad ones by exception, and writes text to standard
 * output, reporting failure by exit status.
 */
#include "shell/command_line.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "shell/error_line.h"

namespace wj {

unsigned long long parse_number(const std::string& option, const std::string& text, unsigned long long low,
                                unsigned long long high) {
  unsigned long long value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // Parsing stops at the first non-digit, so 12x leaves ptr before end and is refused; overflow
  // shows in ec.
  if (text.empty() || ptr != end || ec != std::errc() || value < low || value > high) {
    throw UsageError(option + ": '" + text + "' is not a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high));
  }
  return value;
}

int write_standard_output(const char* program, const std::string& text) {
  // Cleared so that an older error is not given as the reason.
  errno = 0;
  // Buffered text may fail only at the flush.
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0 &&
                       !std::ferror(stdout);
  if (written) return 0;
  const int error = errno != 0 ? errno : EIO;
  write_error_line(program, std::string("cannot write to standard output: ") + std::strerror(error));
  return 1;
}

}  // namespace wj
