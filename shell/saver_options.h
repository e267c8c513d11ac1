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
};

// args excludes the program name. Throws UsageError.
Options parse_options(const std::vector<std::string>& args);

// A window id, decimal or 0x hex, 1..0xFFFFFFFF; nullopt when text is none.
std::optional<std::uint32_t> parse_window_id(const std::string& text);

extern const char* const usage_text;

}  // namespace wj::saver
