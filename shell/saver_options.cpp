/*
 * Parses the screensaver's options and works out from them where to draw and which seed to use.
 * parse_options checks single values and refuses contradictory places; choose_placement then ranks
 * the remaining choices against the window a daemon handed down. Both read window ids through
 * parse_window_id, so the same spellings are accepted from either source. mixed_seed supplies a
 * seed when the user gave none.
 */
#include "shell/saver_options.h"

#include <charconv>

#include "shell/option_scanner.h"

namespace wj::saver {

const char* const usage_text =
    "Usage: wobblejar-saver [OPTION]...\n"
    "Run the animation as a screensaver: screens and palettes change by themselves.\n"
    "\n"
    "Where it draws:\n"
    "  (no option)     a fullscreen window on every display, ended by a key, a click\n"
    "                  or a move of the pointer\n"
    "  --root          the window in XSCREENSAVER_WINDOW, or the root window when\n"
    "                  that is unset (also used without --root when it is set)\n"
    "  --window-id ID  the X window ID, decimal or 0x hex (a settings preview)\n"
    "  --terminal      this terminal, ended by a key or the mouse (for tmux's\n"
    "                  lock-command and the like)\n"
    "\n"
    "The animation:\n"
    "  --cycle N       next screen every N seconds (0..86400, default 20; 0 stays)\n"
    "  --palette N     a new random palette every N seconds (0..86400, default 30;\n"
    "                  0 keeps it)\n"
    "  --screen N      start on screen N (0..7; default drawn from the seed)\n"
    "  --rate N        passes per second (0..10000, default WOBBLEJAR_RATE or 70;\n"
    "                  0 runs unpaced, a second then counting as 70 passes)\n"
    "  --seed N        seed the random draw with the low 16 bits of N\n"
    "                  (0..4294967295): the same run on every screen; without it,\n"
    "                  the clock mixed with the screen and the process, so each\n"
    "                  screen shows its own run\n"
    "  --help          show this help and exit\n"
    "  --version       show the version and exit\n"
    "\n"
    "A single dash is taken for two (-root, -window-id ID).\n";

namespace {

// Bound in seconds for --cycle and --palette, 24 hours; it fits an int, so the casts below keep
// the value.
constexpr unsigned long long max_period = 86'400;

// A 32-bit finaliser: each input bit flips about half the output bits.
std::uint32_t mix(std::uint32_t value) {
  // The shifts with XOR and the multiplications by odd constants can each be undone modulo 2^32,
  // so two different inputs never give the same output. Zero maps to zero.
  value ^= value >> 16;
  value *= 0x85ebca6bu;
  value ^= value >> 13;
  value *= 0xc2b2ae35u;
  value ^= value >> 16;
  return value;
}

}  // namespace

Placement choose_placement(const Options& options, const char* daemon_window) {
  // An explicit id wins outright: the daemon's value is not even parsed, so a malformed one does
  // no harm here.
  if (options.window_id) return {Target::given_window, *options.window_id};
  // An empty variable counts as unset. A set one takes precedence over --root, and a malformed one
  // is an error instead of a silent change to another window.
  if (daemon_window && *daemon_window) {
    const auto id = parse_window_id(daemon_window);
    if (!id) throw UsageError(std::string(daemon_window_variable) + "='" + daemon_window + "' is not a window id");
    return {Target::given_window, *id};
  }
  // Id 0 cannot clash with a real choice, because parse_window_id refuses 0.
  if (options.root) return {Target::given_window, 0};
  return {};
}

std::uint32_t mixed_seed(std::uint32_t seconds, std::uint32_t screen, std::uint32_t process) {
  // Mixing between the XORs keeps related inputs from cancelling: with a plain XOR, seconds 5 and
  // process 5 would give the same as 6 and 6. Changing one input alone always changes the 32-bit
  // result, though the low 16 bits used for the random draw can still coincide.
  return mix(seconds ^ mix(screen ^ mix(process)));
}

std::optional<std::uint32_t> parse_window_id(const std::string& text) {
  // Needs a character after the prefix; a bare "0x" is read as decimal, stops at the 'x' and is
  // refused.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* begin = text.data() + (hex ? 2 : 0);
  const char* end = text.data() + text.size();
  unsigned long long value = 0;
  const auto [ptr, ec] = std::from_chars(begin, end, value, hex ? 16 : 10);
  // Requires the whole text to be consumed, so "12ab" and "+5" fail. The value is held in a wider
  // type so that 4294967296 is seen as too large instead of wrapping to 0.
  if (begin == end || ptr != end || ec != std::errc() || value == 0 || value > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

Options parse_options(const std::vector<std::string>& args) {
  Options options;
  // With single dashes allowed, "-window-id=0x1f" arrives as "--window-id" with the value "0x1f";
  // stray words are refused by the scanner itself.
  OptionScanner scanner(args, {.takes_operands = false, .single_dash_long = true, .short_forms = {}});
  while (const auto option = scanner.next_option()) {
    const std::string& arg = *option;
    if (arg == "--help" || arg == "--version" || arg == "--root" || arg == "--terminal") {
      scanner.take_no_value();
      (arg == "--help"      ? options.help
       : arg == "--version" ? options.version
       : arg == "--root"    ? options.root
                            : options.terminal) = true;
    } else if (arg == "--cycle") {
      options.cycle_seconds = static_cast<int>(parse_number(arg, scanner.take_value(), 0, max_period));
    } else if (arg == "--palette") {
      options.palette_seconds = static_cast<int>(parse_number(arg, scanner.take_value(), 0, max_period));
    } else if (arg == "--screen") {
      options.screen = static_cast<int>(parse_number(arg, scanner.take_value(), 0, 7));
    } else if (arg == "--rate") {
      options.rate = static_cast<int>(parse_number(arg, scanner.take_value(), 0, 10000));
    } else if (arg == "--seed") {
      options.seed = static_cast<std::uint32_t>(parse_number(arg, scanner.take_value(), 0, 4294967295u));
    } else if (arg == "--window-id") {
      const std::string id = scanner.take_value();
      options.window_id = parse_window_id(id);
      if (!options.window_id) {
        throw UsageError(arg + ": '" + id + "' is not a window id (1..4294967295, decimal or 0x hex)");
      }
    } else {
      scanner.refuse_option();
    }
  }
  // Waits until the scan is over because the options may come in either order. With both --root
  // and --window-id present, the message names --root.
  if (options.terminal && (options.root || options.window_id)) {
    throw UsageError(std::string("--terminal draws in the terminal, not in ") +
                     (options.root ? "the window of --root" : "the window of --window-id"));
  }
  return options;
}

}  // namespace wj::saver
