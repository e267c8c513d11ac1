#pragma once
// What the programs' command lines share: the error for bad input, the reading of a number, and the
// writing of a usage or version text that reports a failed write.
#include <stdexcept>
#include <string>

namespace wj {

// Bad input: the message names the fault, without the program's name.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// text as a whole number from low to high; otherwise throws UsageError naming the option.
unsigned long long parse_number(const std::string& option, const std::string& text, unsigned long long low,
                                unsigned long long high);

// Writes text to standard output and flushes it, as --help and --version do. Returns the exit status:
// 0, or 1 after one line on standard error, "PROGRAM: cannot write to standard output: REASON", when
// the text could not be written whole (a full disk, a closed pipe with SIGPIPE ignored, /dev/full).
int write_standard_output(const char* program, const std::string& text);

}  // namespace wj
