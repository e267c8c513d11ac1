#pragma once
// The command line of wobblejar-record, parsed and checked before anything runs or is written.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace wj::record {

// Bad input: the message names the fault, without the program's name.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class OutputKind { png, gif, png_series };

// A name with one integer conversion, such as shots/%05d.png, split around it.
struct SeriesName {
  std::string prefix, suffix;  // literal text, '%%' already turned into '%'
  bool zero_pad = false;
  int width = 0;
};

struct KeyPress {
  long pass;          // typed just before the key poll of this pass
  std::uint8_t byte;
};

struct Options {
  bool help = false, version = false;
  std::optional<std::uint32_t> seed;
  long passes = 700;
  std::vector<KeyPress> keys;  // in the order given; passes never decrease
  long from = 1;
  long every = 1;              // 2 by default for a GIF
  int scale = 1;
  std::string output;
  OutputKind kind = OutputKind::png;
  SeriesName series;           // when kind is png_series
};

// args excludes the program name. Throws UsageError.
Options parse_options(const std::vector<std::string>& args);

// One PASS:KEY list, as given to --keys. Throws UsageError.
std::vector<KeyPress> parse_key_list(const std::string& list);

// Checks a series name and splits it; nullopt when the name holds no conversion. Throws UsageError.
std::optional<SeriesName> parse_series_name(const std::string& name);

std::string format_series_name(const SeriesName& series, long pass);

extern const char* const usage_text;

}  // namespace wj::record
