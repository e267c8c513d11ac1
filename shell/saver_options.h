#pragma once
// The command line of wobblejar-saver, parsed and checked before anything opens.
//
// Options are written --name VALUE or --name=VALUE; a single dash (-root, -window-id ID) is taken for
// two, as screensaver daemons write them.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "display/saver/saver.h"
#include "shell/command_line.h"

namespace wj::saver {

struct Options {
  bool help = false, version = false;
  std::optional<std::uint32_t> seed;       // the random draw's seed (low 16 bits); the clock without it
  int cycle_seconds = 20;                  // 0: stay on one screen
  int palette_seconds = 30;                // 0: keep the palette
  std::optional<int> screen;               // 0..7; drawn from the seed without it
  std::optional<int> rate;                 // passes per second, 0 unpaced; WOBBLEJAR_RATE without it
  bool root = false;                       // the daemon's window, or the root window
  std::optional<std::uint32_t> window_id;  // the given window, over --root
  bool terminal = false;                   // in this terminal instead of on an X display
};

// args excludes the program name. Throws UsageError.
Options parse_options(const std::vector<std::string>& args);

// Where the saver draws.
struct Placement {
  Target target = Target::own_windows;
  std::uint32_t window = 0;  // for given_window: the X window id, 0 for the root window
};

// From the options and the daemon's XSCREENSAVER_WINDOW (daemon_window; null or empty when unset):
// --window-id first, then the variable, then --root's root window; with none, windows of its own.
// Throws UsageError when the variable names no window.
Placement choose_placement(const Options& options, const char* daemon_window);

// The variable in which screensaver daemons hand their module its window.
inline constexpr const char* daemon_window_variable = "XSCREENSAVER_WINDOW";

// The seed of a run started without --seed: the clock's seconds mixed with the screen it draws on
// (its window id, 0 for windows of its own) and the process id, so that a daemon's modules started on
// several screens in the same second each show their own run. Every input bit reaches the low 16.
std::uint32_t mixed_seed(std::uint32_t seconds, std::uint32_t screen, std::uint32_t process);

// A window id, decimal or 0x hex, 1..0xFFFFFFFF; nullopt when text is none.
std::optional<std::uint32_t> parse_window_id(const std::string& text);

extern const char* const usage_text;

}  // namespace wj::saver
