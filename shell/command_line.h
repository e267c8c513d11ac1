#pragma once
// What the programs' command lines share: the error for bad input and the reading of a number.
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

}  // namespace wj
