/*
 * Walks a command line once, left to right, with one index that next_option and take_value both
 * advance. next_option settles the name and a value after '='; the caller then takes or refuses a
 * value before asking for the next option. The words are held by reference and must outlive the
 * scanner.
 */
#include "shell/option_scanner.h"

#include <cctype>

#include "shell/command_line.h"

namespace wj {

OptionScanner::OptionScanner(const std::vector<std::string>& words, ScanRules rules)
    : words_(words), rules_(std::move(rules)) {}

std::string OptionScanner::long_name(const std::string& word) const {
  for (const auto& [short_form, long_form] : rules_.short_forms) {
    if (word == short_form) return long_form;
  }
  const bool single_dash_name = word.size() >= 2 && word[0] == '-' && std::isalpha(static_cast<unsigned char>(word[1]));
  if (rules_.single_dash_long && single_dash_name) return "-" + word;
  return word;
}

std::optional<std::string> OptionScanner::next_option() {
  while (next_ < words_.size()) {
    const std::string& word = words_[next_++];
    std::string name = long_name(word);
    const bool long_option = name.size() > 2 && name.rfind("--", 0) == 0;
    if (rules_.takes_operands) {
      if (!options_done_ && word == "--") {
        options_done_ = true;
        continue;
      }
      if (options_done_ || word.size() < 2 || word[0] != '-') {
        operands_.push_back(word);
        continue;
      }
    } else if (!long_option) {
      throw UsageError("unexpected argument '" + word + "'");
    }
    typed_ = word;
    inline_value_.reset();
    // The first '=' splits the word: --seed=5 gives --seed and 5, and --seed= gives an empty value
    // that still counts as given.
    if (const std::size_t equals = name.find('='); long_option && equals != std::string::npos) {
      inline_value_ = name.substr(equals + 1);
      name.resize(equals);
    }
    name_ = name;
    return name_;
  }
  return std::nullopt;
}

void OptionScanner::take_no_value() const {
  if (inline_value_) throw UsageError(name_ + " takes no value");
}

std::string OptionScanner::take_value() {
  if (inline_value_) return *inline_value_;
  if (next_ >= words_.size()) throw UsageError(name_ + " needs a value");
  // The next word is taken whatever it looks like, so in "--seed --square" the value is
  // "--square".
  return words_[next_++];
}

void OptionScanner::refuse_option() const { throw UsageError("unknown option '" + typed_ + "'"); }

}  // namespace wj
