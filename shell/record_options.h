#pragma once
// The command line of wobblejar-record, parsed and checked before anything runs or is written.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/command_line.h"
#include "display/recorder/record_plan.h"

namespace wj::record {

struct Options {
  bool help = false, version = false;  // --help or -h; --version
  std::optional<std::uint32_t> seed;  // the random draw's seed (low 16 bits); the clock without it
  RecordPlan plan;                    // every defaulted value already filled in (every: 2 for a GIF, 1 for the rest)
};

// args excludes the program name. Throws UsageError.
Options parse_options(const std::vector<std::string>& args);

// One PASS:KEY list, as given to --keys. Throws UsageError.
std::vector<KeyPress> parse_key_list(const std::string& list);

// Checks a series name and splits it. nullopt when the name holds no integer conversion (%d and its
// like, outside a "%%"): such a name is taken literally, percent signs and all. Throws UsageError.
std::optional<SeriesName> parse_series_name(const std::string& name);

extern const char* const usage_text;

}  // namespace wj::record
