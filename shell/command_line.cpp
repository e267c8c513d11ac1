#include "shell/command_line.h"

#include <charconv>

namespace wj {

unsigned long long parse_number(const std::string& option, const std::string& text, unsigned long long low,
                                unsigned long long high) {
  unsigned long long value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ptr != end || ec != std::errc() || value < low || value > high) {
    throw UsageError(option + ": '" + text + "' is not a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high));
  }
  return value;
}

}  // namespace wj
