// Arbitrary bytes as the screensaver's command line, split at NUL bytes into arguments.
//
// Whatever is accepted must make sense: every value inside its range, a window id other than 0; and
// the options written out again in one canonical spelling must parse back to the same options.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/saver_options.h"

namespace {

using namespace wj::saver;

[[noreturn]] void report_fault(const char* what, const std::string& input) {
  std::fprintf(stderr, "fault: %s, for '%s'\n", what, input.c_str());
  std::abort();
}

void check_ranges(const Options& options, const std::string& input) {
  if (options.cycle_seconds < 0 || options.cycle_seconds > 86400) report_fault("--cycle outside 0..86400", input);
  if (options.palette_seconds < 0 || options.palette_seconds > 86400) report_fault("--palette outside 0..86400", input);
  if (options.screen && (*options.screen < 0 || *options.screen > 7)) report_fault("--screen outside 0..7", input);
  if (options.rate && (*options.rate < 0 || *options.rate > 10000)) report_fault("--rate outside 0..10000", input);
  if (options.window_id && *options.window_id == 0) report_fault("window id 0 accepted", input);
}

// The options as --name VALUE arguments, in the usage's order.
std::vector<std::string> written_out(const Options& options) {
  std::vector<std::string> args;
  if (options.help) args.emplace_back("--help");
  if (options.version) args.emplace_back("--version");
  if (options.root) args.emplace_back("--root");
  if (options.window_id) args.insert(args.end(), {"--window-id", std::to_string(*options.window_id)});
  args.insert(args.end(), {"--cycle", std::to_string(options.cycle_seconds)});
  args.insert(args.end(), {"--palette", std::to_string(options.palette_seconds)});
  if (options.screen) args.insert(args.end(), {"--screen", std::to_string(*options.screen)});
  if (options.rate) args.insert(args.end(), {"--rate", std::to_string(*options.rate)});
  if (options.seed) args.insert(args.end(), {"--seed", std::to_string(*options.seed)});
  return args;
}

bool same(const Options& a, const Options& b) {
  return a.help == b.help && a.version == b.version && a.root == b.root && a.window_id == b.window_id &&
         a.cycle_seconds == b.cycle_seconds && a.palette_seconds == b.palette_seconds && a.screen == b.screen &&
         a.rate == b.rate && a.seed == b.seed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args(1);
  for (char c : input) {
    if (c == '\0') {
      args.emplace_back();
    } else {
      args.back() += c;
    }
  }
  Options options;
  try {
    options = parse_options(args);
  } catch (const wj::UsageError&) {
    return 0;
  }
  check_ranges(options, input);
  try {
    if (!same(parse_options(written_out(options)), options)) report_fault("written out, parses differently", input);
  } catch (const wj::UsageError& e) {
    report_fault(e.what(), input);
  }
  return 0;
}
