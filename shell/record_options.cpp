/*
 * Turns the recorder's arguments into a checked RecordPlan, or throws a UsageError. The options
 * are read first, in whatever order they come; then the output name decides between a numbered
 * series and a single file, which also settles the default for --every. Limits that tie two
 * options together are tested last, when the values are final. Key lists and series names have
 * parsers of their own, which can be called separately.
 */
#include "shell/record_options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <iterator>

#include "shell/option_scanner.h"

namespace wj::record {

const char* const usage_text =
    "Usage: wobblejar-record [OPTION]... OUTPUT\n"
    "Run the animation without a screen and record what the picture showed.\n"
    "\n"
    "OUTPUT by its name:\n"
    "  NAME.png            the last recorded pass as an indexed PNG\n"
    "  NAME.gif            every recorded pass as a looping GIF, at 70 passes a second\n"
    "  NAME.apng           every recorded pass as a looping animated PNG, exact, each\n"
    "                      frame 1/70 s\n"
    "  NAME.webp           every recorded pass as a looping lossless animated WebP,\n"
    "                      frames of 14 and 15 ms keeping 70 a second\n"
    "  NAME.mp4            every recorded pass as H.264 video, 70 frames a second\n"
    "  NAME.webm           every recorded pass as VP9 video, 70 frames a second\n"
    "  shots/%05d.png      one PNG per recorded pass, numbered by its pass\n"
    "A name without %d is taken as it is, percent signs and all.\n"
    "\n"
    "Options:\n"
    "  --seed N        seed the random draw with the low 16 bits of N (0..4294967295);\n"
    "                  without it, the clock\n"
    "  --passes N      end the run at the key poll of pass N (1..100000000, default 700)\n"
    "  --keys LIST     keys to type, comma-separated PASS:KEY; KEY is one printable\n"
    "                  character, space, esc, enter or 0xNN; passes never decrease\n"
    "  --from N        first pass recorded (default 1)\n"
    "  --every N       record every Nth pass from there (default 1, 2 for a GIF);\n"
    "                  an animation or video then plays 70/N frames a second\n"
    "  --scale N       draw each pixel as an N x N block (1..8, default 1)\n"
    "  --square        say the pixels are square; without it, files that can carry\n"
    "                  it say each is 5 wide for 6 high, so players show 4:3\n"
    "  --help, -h      show this help and exit\n"
    "  --version       show the version and exit\n"
    "\n"
    "Keys: SPACE changes the screen, p the palette, any other key ends the run.\n"
    "A GIF frame lasts at least 2 centiseconds, so with --every 1 a GIF plays at\n"
    "50 passes a second; an animated PNG or WebP keeps every pass at 70 a second.\n"
    "While it runs, a terminal on standard error shows how far it has come.\n";

namespace {

// Shared upper bound for pass numbers and --every; it fits a 32-bit long, so the casts from
// parse_number lose nothing.
constexpr long max_passes = 100'000'000;

std::uint8_t parse_key(const std::string& item, const std::string& key) {
  // A single character stands for itself, so "5" is byte 0x35 and not the number 5. The comma
  // separates items in the list and has to be written as 0x2C.
  if (key.size() == 1 && key[0] >= 0x20 && key[0] <= 0x7E && key[0] != ',') return static_cast<std::uint8_t>(key[0]);
  if (key == "space") return 0x20;
  if (key == "esc") return 0x1B;
  if (key == "enter") return 0x0D;
  if (key.size() == 4 && key[0] == '0' && (key[1] == 'x' || key[1] == 'X') &&
      std::isxdigit(static_cast<unsigned char>(key[2])) && std::isxdigit(static_cast<unsigned char>(key[3]))) {
    // The two digit checks above mean stoi cannot throw here and the result stays within 0..255:
    // "0x1B" passes on "1B" and gives 27.
    return static_cast<std::uint8_t>(std::stoi(key.substr(2), nullptr, 16));
  }
  throw UsageError("--keys: '" + item +
                   "': a key is one printable character, space, esc, enter or 0xNN");
}

bool ends_with(const std::string& text, const std::string& tail) {
  // The comparison below runs backwards over the whole tail, so a shorter text would be read past
  // its beginning.
  if (text.size() < tail.size()) return false;
  return std::equal(tail.rbegin(), tail.rend(), text.rbegin(),
                    [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
}

// The single-file outputs by the ending of their names (any case).
struct OutputEnding {
  const char* ending;
  OutputKind kind;
  // Used when --every is absent. At 70 passes a second one pass lasts about 1.43 centiseconds,
  // less than the 2 a GIF frame needs, while two passes last about 2.86.
  long default_every;
};
// The leading dot keeps the endings apart: "x.apng" ends in "apng", not ".png", so the order of
// the entries does not matter.
constexpr OutputEnding output_endings[] = {
    {".png", OutputKind::png, 1},
    {".gif", OutputKind::gif, 2},
    {".mp4", OutputKind::mp4, 1},
    {".webm", OutputKind::webm, 1},
    {".apng", OutputKind::apng, 1},
    {".webp", OutputKind::webp, 1},
};

// Where an integer conversion as printf reads one starts at name[at] ('%', flags, width, precision,
// length, then d, i or u), the index just past it; 0 when there is none. "%%" is not one.
std::size_t integer_conversion_end(const std::string& name, std::size_t at) {
  std::size_t j = at + 1;
  while (j < name.size() && std::strchr("-+ #0'", name[j]) != nullptr) ++j;
  while (j < name.size() && std::isdigit(static_cast<unsigned char>(name[j]))) ++j;
  if (j < name.size() && name[j] == '.') {
    ++j;
    while (j < name.size() && std::isdigit(static_cast<unsigned char>(name[j]))) ++j;
  }
  while (j < name.size() && std::strchr("hljztqL", name[j]) != nullptr) ++j;
  // The shortest conversion ends at at + 2, so 0 cannot be mistaken for an end. For "%-5.2ld" at
  // index 0 the flag, width, precision and length are skipped in turn and the result is 7.
  return j < name.size() && std::strchr("diu", name[j]) != nullptr ? j + 1 : 0;
}

// A name is a numbered series when it holds an integer conversion outside a "%%".
bool holds_integer_conversion(const std::string& name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '%') continue;
    if (i + 1 < name.size() && name[i + 1] == '%') {
      // Steps over the second '%' as well, or "100%%d.png" would be taken for a series because of
      // the "%d" inside it.
      ++i;
    } else if (integer_conversion_end(name, i) != 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<KeyPress> parse_key_list(const std::string& list) {
  std::vector<KeyPress> keys;
  std::size_t start = 0;
  // The bound is <= so that an empty list or a trailing comma still yields an empty item, which is
  // refused for lacking a colon. After the last item start becomes size + 1 and the loop ends.
  while (start <= list.size()) {
    std::size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    const std::string item = list.substr(start, comma - start);
    // The first colon splits the item, so "5::" types a colon at pass 5.
    const std::size_t colon = item.find(':');
    if (colon == std::string::npos) throw UsageError("--keys: '" + item + "' is not PASS:KEY");
    const long pass = static_cast<long>(parse_number("--keys: pass", item.substr(0, colon), 1, max_passes));
    // Equal passes are accepted, as in "3:p,3:p". The rising order lets parse_options compare just
    // the last key with the end of the run.
    if (!keys.empty() && pass < keys.back().pass) {
      throw UsageError("--keys: pass " + std::to_string(pass) + " comes after pass " + std::to_string(keys.back().pass));
    }
    keys.push_back({pass, parse_key(item, item.substr(colon + 1))});
    start = comma + 1;
  }
  return keys;
}

std::optional<SeriesName> parse_series_name(const std::string& name) {
  // The loose test comes first and the strict one follows in the loop. "a%s.png" holds no integer
  // conversion and stays a literal name, while "a%i.png" is seen as a series and then refused,
  // since the loop accepts only 'd'.
  if (!holds_integer_conversion(name)) return std::nullopt;
  SeriesName series;
  // Points at the half being filled and moves to the suffix after the conversion: "shots/%05d.png"
  // becomes prefix "shots/", zero padding, width 5 and suffix ".png".
  std::string* part = &series.prefix;
  int conversions = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '%') {
      *part += name[i];
      continue;
    }
    if (i + 1 < name.size() && name[i + 1] == '%') {
      *part += '%';
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    if (j < name.size() && name[j] == '0') {
      series.zero_pad = true;
      ++j;
    }
    int width = 0;
    // The cap at 100 keeps a long run of digits from overflowing the int. "%99999d" stops at 999,
    // and the next digit then fails the test for 'd'.
    while (j < name.size() && std::isdigit(static_cast<unsigned char>(name[j])) && width < 100) {
      width = width * 10 + (name[j] - '0');
      ++j;
    }
    if (j >= name.size() || name[j] != 'd' || width > 20) {
      throw UsageError("'" + name + "': the only conversion an output name may hold is %d, with an optional 0 and "
                       "width up to 20 (write %% for a percent sign)");
    }
    if (++conversions > 1) throw UsageError("'" + name + "': an output name may hold only one %d");
    series.width = width;
    part = &series.suffix;
    // Leaves i on the 'd'; the loop's own increment moves past it.
    i = j;
  }
  return series;
}

Options parse_options(const std::vector<std::string>& args) {
  Options options;
  RecordPlan& plan = options.plan;
  // Stays empty until the output kind is known, because the default depends on it and an explicit
  // --every 1 for a GIF must still be told from no option.
  std::optional<long> every;
  OptionScanner scanner(args, {.takes_operands = true, .single_dash_long = false, .short_forms = {{"-h", "--help"}}});
  while (const auto option = scanner.next_option()) {
    const std::string& arg = *option;
    if (arg == "--help" || arg == "--version" || arg == "--square") {
      scanner.take_no_value();
      (arg == "--help" ? options.help : arg == "--version" ? options.version : plan.square) = true;
    } else if (arg == "--seed") {
      options.seed = static_cast<std::uint32_t>(parse_number(arg, scanner.take_value(), 0, 4294967295u));
    } else if (arg == "--passes") {
      plan.passes = static_cast<long>(parse_number(arg, scanner.take_value(), 1, max_passes));
    } else if (arg == "--keys") {
      // A repeated --keys replaces the earlier list instead of adding to it.
      plan.keys = parse_key_list(scanner.take_value());
    } else if (arg == "--from") {
      plan.from = static_cast<long>(parse_number(arg, scanner.take_value(), 1, max_passes));
    } else if (arg == "--every") {
      every = static_cast<long>(parse_number(arg, scanner.take_value(), 1, max_passes));
    } else if (arg == "--scale") {
      plan.scale = static_cast<int>(parse_number(arg, scanner.take_value(), 1, 8));
    } else {
      scanner.refuse_option();
    }
  }
  const std::vector<std::string>& operands = scanner.operands();
  // Returns before the operand checks so that --help works without an OUTPUT. The words have been
  // scanned by then, so an unknown option beside --help still throws.
  if (options.help || options.version) return options;

  if (operands.empty()) throw UsageError("no OUTPUT given");
  if (operands.size() > 1) throw UsageError("one OUTPUT only, but '" + operands[1] + "' follows '" + operands[0] + "'");
  plan.output = operands[0];
  // The series test must precede the table of endings, where "shots/%05d.png" would match ".png"
  // and be taken for a single picture.
  if (auto series = parse_series_name(plan.output)) {
    if (!ends_with(plan.output, ".png")) {
      throw UsageError("'" + plan.output + "': a numbered series must end in .png");
    }
    plan.kind = OutputKind::png_series;
    plan.series = *series;
    plan.every = every.value_or(1);
  } else {
    const auto* known = std::find_if(std::begin(output_endings), std::end(output_endings),
                                     [&](const OutputEnding& e) { return ends_with(plan.output, e.ending); });
    if (known == std::end(output_endings)) {
      throw UsageError("'" + plan.output + "': OUTPUT must end in .png, .gif, .apng, .webp, .mp4 or .webm");
    }
    plan.kind = known->kind;
    plan.every = every.value_or(known->default_every);
  }

  // Checked after the scan because --from may stand before --passes, or --passes may be left at
  // its default. Equal values are accepted: --from 700 with 700 passes starts at the last one.
  if (plan.from > plan.passes) {
    throw UsageError("--from " + std::to_string(plan.from) + " is beyond the last pass, " +
                     std::to_string(plan.passes));
  }
  // The last key has the highest pass, since parse_key_list refuses a decreasing one.
  if (!plan.keys.empty() && plan.keys.back().pass > plan.passes) {
    throw UsageError("--keys: pass " + std::to_string(plan.keys.back().pass) + " is beyond the last pass, " +
                     std::to_string(plan.passes));
  }
  return options;
}

}  // namespace wj::record
