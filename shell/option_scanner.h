#pragma once
// The scan of a program's command line into its options, their values and its operands, shared by
// the recorder and the screensaver so that both read the same words the same way.
//
// An option is --name, --name=VALUE, or --name VALUE (the next word) for an option that takes one.
// Short forms are names of their own mapped to a long one (-h for --help); with single dashes
// allowed, -name is --name too, as screensaver daemons write their modules' options. Where the
// program takes operands, a word that does not start with '-' (or is "-" alone) is one, and so is
// every word after "--"; any other word starting with '-' is an option, known or not. Where it takes
// none, every word must be a long option. Every fault is a UsageError naming the word as typed.
#include <optional>
#include <string>
#include <vector>

namespace wj {

struct ScanRules {
  bool takes_operands = false;   // words that are no option are the program's operands
  bool single_dash_long = false;  // -name is read as --name
  std::vector<std::pair<std::string, std::string>> short_forms;  // e.g. {"-h", "--help"}
};

class OptionScanner {
 public:
  OptionScanner(const std::vector<std::string>& words, ScanRules rules);

  // The next option's long name (--name), or nothing once every word is read.
  std::optional<std::string> next_option();
  // The option just returned is a flag: throws when a value was given with '='.
  void take_no_value() const;
  // The value of the option just returned: after its '=', else the next word; throws when none is left.
  std::string take_value();
  // Throws "unknown option 'WORD'" for the option just returned.
  [[noreturn]] void refuse_option() const;

  // The operands read so far, in their order (all of them once next_option has returned nothing).
  const std::vector<std::string>& operands() const { return operands_; }

 private:
  std::string long_name(const std::string& word) const;

  const std::vector<std::string>& words_;
  ScanRules rules_;
  std::size_t next_ = 0;
  bool options_done_ = false;
  std::string typed_;  // the option just returned, as typed
  std::string name_;
  std::optional<std::string> inline_value_;
  std::vector<std::string> operands_;
};

}  // namespace wj
