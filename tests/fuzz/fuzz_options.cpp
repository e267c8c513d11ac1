// Arbitrary bytes as the recorder's command line, as one --keys list and as one output name.
//
// Input: the whole input is taken as a key list and as an output name; split at NUL bytes it is an
// argument list. Whatever is accepted must make sense: values inside their ranges, keys in pass
// order, a numbered series name that formats exactly as the C library formats it, and that parses
// back the same when written out again, and any other output name kept exactly as given, with the
// kind its ending names.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/record_options.h"

namespace {

using namespace wj::record;

constexpr long max_passes = 100'000'000;

[[noreturn]] void report_fault(const char* what, const std::string& input) {
  std::fprintf(stderr, "fault: %s, for '%s'\n", what, input.c_str());
  std::abort();
}

void check_keys(const std::vector<KeyPress>& keys, long last_pass, const std::string& input) {
  long previous = 1;
  for (const KeyPress& key : keys) {
    if (key.pass < previous || key.pass > last_pass) report_fault("a key outside the passes or out of order", input);
    previous = key.pass;
  }
}

std::string escape_percent(const std::string& text) {
  std::string escaped;
  for (char c : text) escaped += c == '%' ? std::string("%%") : std::string(1, c);
  return escaped;
}

void check_series(const SeriesName& series, const std::string& name) {
  if (series.width < 0 || series.width > 20) report_fault("a series width outside 0..20", name);
  if (name.find('\0') == std::string::npos) {
    for (long pass : {1L, 42L, 7654321L, max_passes}) {
      std::vector<char> expected(name.size() + 32);
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat-nonliteral"
      // The name was accepted as holding one integer conversion and nothing else, so it is a safe format.
      std::snprintf(expected.data(), expected.size(), name.c_str(), static_cast<int>(pass));
#pragma clang diagnostic pop
      if (format_series_name(series, pass) != expected.data()) report_fault("a series name formats unlike %d", name);
    }
  }
  const std::string written = escape_percent(series.prefix) + "%" + (series.zero_pad ? "0" : "") +
                              (series.width > 0 ? std::to_string(series.width) : "") + "d" +
                              escape_percent(series.suffix);
  const auto again = parse_series_name(written);
  if (!again || again->prefix != series.prefix || again->suffix != series.suffix || again->width != series.width ||
      again->zero_pad != series.zero_pad) {
    report_fault("a series name written out again parses differently", name);
  }
}

bool ends_with(const std::string& text, const char* tail) {
  const std::string end(tail);
  if (text.size() < end.size()) return false;
  for (std::size_t i = 0; i < end.size(); ++i) {
    const char c = text[text.size() - end.size() + i];
    if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != end[i]) return false;
  }
  return true;
}

void check_options(const Options& options, const std::string& input) {
  if (options.help || options.version) return;
  const RecordPlan& plan = options.plan;
  if (plan.passes < 1 || plan.passes > max_passes) report_fault("--passes outside its range", input);
  if (plan.from < 1 || plan.from > plan.passes) report_fault("--from outside the passes", input);
  if (plan.every < 1 || plan.every > max_passes) report_fault("--every outside its range", input);
  if (plan.scale < 1 || plan.scale > 8) report_fault("--scale outside 1..8", input);
  check_keys(plan.keys, plan.passes, input);
  const bool png = ends_with(plan.output, ".png"), gif = ends_with(plan.output, ".gif");
  const bool mp4 = ends_with(plan.output, ".mp4"), webm = ends_with(plan.output, ".webm");
  const bool apng = ends_with(plan.output, ".apng"), webp = ends_with(plan.output, ".webp");
  if (plan.kind != OutputKind::png_series && parse_series_name(plan.output)) {
    report_fault("a name holding %d taken as a single file", input);
  }
  switch (plan.kind) {
    case OutputKind::png:
      if (!png) report_fault("a PNG output not named .png", input);
      break;
    case OutputKind::gif:
      if (!gif) report_fault("a GIF output not named .gif", input);
      break;
    case OutputKind::mp4:
      if (!mp4) report_fault("an MP4 output not named .mp4", input);
      break;
    case OutputKind::webm:
      if (!webm) report_fault("a WebM output not named .webm", input);
      break;
    case OutputKind::apng:
      if (!apng) report_fault("an APNG output not named .apng", input);
      break;
    case OutputKind::webp:
      if (!webp) report_fault("a WebP output not named .webp", input);
      break;
    case OutputKind::png_series:
      if (!png) report_fault("a series not named .png", input);
      check_series(plan.series, plan.output);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);

  try {
    const std::vector<KeyPress> keys = parse_key_list(input);
    std::size_t commas = 0;
    for (char c : input) commas += c == ',';
    if (keys.size() != commas + 1) report_fault("a key list of the wrong length", input);
    check_keys(keys, max_passes, input);
  } catch (const wj::UsageError&) {
  }

  try {
    if (const auto series = parse_series_name(input)) check_series(*series, input);
  } catch (const wj::UsageError&) {
  }

  std::vector<std::string> args(1);
  for (char c : input) {
    if (c == '\0') {
      args.emplace_back();
    } else {
      args.back() += c;
    }
  }
  try {
    check_options(parse_options(args), input);
  } catch (const wj::UsageError&) {
  }
  return 0;
}
