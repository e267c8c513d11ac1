// Arbitrary bytes as the WOBBLEJAR_ settings of an environment: the input split at its NUL bytes
// (which no environment value can hold) gives the values of the settings in the table's order,
// and the settings past the last part are unset.
//
// Each value is held to a plain reading of what its setting accepts: a setting is taken exactly
// when every value is empty or accepted, and is then what the value says; otherwise the error names
// the first setting in the table's order whose value is bad, with its accepted values, and shows the
// value with no byte a terminal would act on.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shell/settings.h"

namespace {

using namespace wj;

[[noreturn]] void report_fault(const char* what, const std::string& detail) {
  std::fprintf(stderr, "fault: %s: %s\n", what, detail.c_str());
  std::abort();
}

// A whole number of decimal digits at most highest, or nothing.
std::optional<std::uint64_t> plain_number(const std::string& text, std::uint64_t highest) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > highest) return std::nullopt;
  }
  return value;
}

int word_index(const std::string& text, const std::vector<std::string>& words) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (text == words[i]) return static_cast<int>(i);
  }
  return -1;
}

// Whether the value (non-empty) is one the setting accepts, and that the settings read say it.
struct Rule {
  const char* name;
  bool (*accepts)(const std::string& value);
  bool (*read_as)(const std::string& value, const Settings& settings);
};

const std::vector<std::string> outputs = {"window", "terminal"};
const std::vector<std::string> renderers = {"auto", "software", "gpu"};
const std::vector<std::string> graphics = {"auto", "cells", "kitty", "sixel", "iterm"};

const Rule rules[] = {
    {"WOBBLEJAR_OUTPUT", [](const std::string& v) { return word_index(v, outputs) >= 0; },
     [](const std::string& v, const Settings& s) { return static_cast<int>(s.output) == word_index(v, outputs) + 1; }},
    {"WOBBLEJAR_RATE", [](const std::string& v) { return plain_number(v, 10000).has_value(); },
     [](const std::string& v, const Settings& s) { return static_cast<std::uint64_t>(s.rate) == plain_number(v, 10000); }},
    {"WOBBLEJAR_FULLSCREEN", [](const std::string& v) { return v == "0" || v == "1"; },
     [](const std::string& v, const Settings& s) { return s.fullscreen == (v == "1"); }},
    {"WOBBLEJAR_RENDERER", [](const std::string& v) { return word_index(v, renderers) >= 0; },
     [](const std::string& v, const Settings& s) { return static_cast<int>(s.renderer) == word_index(v, renderers); }},
    {"WOBBLEJAR_TERMINAL_GRAPHICS", [](const std::string& v) { return word_index(v, graphics) >= 0; },
     [](const std::string& v, const Settings& s) {
       return static_cast<int>(s.terminal_graphics) == word_index(v, graphics);
     }},
    {"WOBBLEJAR_SEED", [](const std::string& v) { return plain_number(v, 0xFFFFFFFFu).has_value(); },
     [](const std::string& v, const Settings& s) { return s.seed == plain_number(v, 0xFFFFFFFFu); }},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::map<std::string, std::string> environment;
  std::size_t at = 0;
  for (const Rule& rule : rules) {
    if (at > size) break;
    std::size_t end = at;
    while (end < size && data[end] != 0) ++end;
    environment[rule.name] = std::string(reinterpret_cast<const char*>(data) + at, end - at);
    at = end + 1;
  }
  const Rule* first_bad = nullptr;
  for (const Rule& rule : rules) {
    const auto it = environment.find(rule.name);
    if (it != environment.end() && !it->second.empty() && !rule.accepts(it->second)) {
      first_bad = &rule;
      break;
    }
  }
  const auto lookup = [&](const char* name) -> const char* {
    const auto it = environment.find(name);
    return it == environment.end() ? nullptr : it->second.c_str();
  };
  try {
    const Settings settings = read_settings(lookup);
    if (first_bad) report_fault("a bad value taken", first_bad->name);
    for (const Rule& rule : rules) {
      const auto it = environment.find(rule.name);
      if (it != environment.end() && !it->second.empty() && !rule.read_as(it->second, settings)) {
        report_fault("a value read as something else", rule.name);
      }
    }
  } catch (const SettingError& e) {
    const std::string message = e.what();
    if (!first_bad) report_fault("a good environment refused", message);
    if (message.rfind(std::string(first_bad->name) + "='", 0) != 0) report_fault("not the first bad one", message);
    for (const SettingInfo& info : setting_table()) {
      if (first_bad->name == std::string(info.name) &&
          message.find(std::string("accepted values: ") + info.accepted) == std::string::npos) {
        report_fault("the accepted values not named", message);
      }
    }
    for (unsigned char byte : message) {
      if (byte < 0x20 || byte >= 0x7F) report_fault("a byte a terminal would act on", message);
    }
  }
  return 0;
}
