#include "shell/settings.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace wj {

const std::vector<SettingInfo>& setting_table() {
  static const std::vector<SettingInfo> table = {
      {"WOBBLEJAR_OUTPUT", "window, terminal", "the window when a graphical display is reachable, else the terminal",
       "where the animation is shown"},
      {"WOBBLEJAR_RATE", "0..10000", "70", "passes per second; 0 runs as fast as the machine allows"},
      {"WOBBLEJAR_FULLSCREEN", "0, 1", "0", "1 starts the window in desktop fullscreen"},
      {"WOBBLEJAR_RENDERER", "auto, software, gpu", "auto",
       "how the window draws: on the GPU where it is accelerated, else on the CPU; software or gpu forces one"},
      {"WOBBLEJAR_TERMINAL_GRAPHICS", "auto, cells, kitty, sixel", "auto",
       "how the terminal draws the picture: auto asks the terminal and takes kitty images or sixel where it has "
       "them (half blocks inside tmux), cells is half blocks, kitty and sixel force those"},
      {"WOBBLEJAR_SEED", "0..4294967295", "the clock",
       "seeds the random draw with its low 16 bits instead of the clock, in the window and the terminal alike, "
       "so that wobblejar-record --seed renders the same run"},
  };
  return table;
}

namespace {

// A bad value as the error line shows it: printable ASCII as is, other bytes (control bytes that a
// terminal would act on, the bytes of other encodings) and the quote and backslash as \xNN, cut
// after shown_value_length bytes with "...".
constexpr std::size_t shown_value_length = 40;

std::string escape_value(std::string_view value) {
  constexpr char hex[] = "0123456789abcdef";
  std::string shown;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (i == shown_value_length) {
      shown += "...";
      break;
    }
    const auto byte = static_cast<unsigned char>(value[i]);
    if (byte >= 0x20 && byte < 0x7F && byte != '\'' && byte != '\\') {
      shown += static_cast<char>(byte);
    } else {
      shown += "\\x";
      shown += hex[byte >> 4];
      shown += hex[byte & 15];
    }
  }
  return shown;
}

[[noreturn]] void refuse(const char* name, std::string_view value) {
  for (const SettingInfo& info : setting_table()) {
    if (std::string_view(info.name) == name) {
      throw SettingError(std::string(name) + "='" + escape_value(value) + "' is not valid; accepted values: " +
                         info.accepted);
    }
  }
  throw SettingError(std::string(name) + " is not valid");
}

}  // namespace

Settings read_settings(const Environment& environment) {
  Settings settings;
  auto get = [&](const char* name) -> std::string_view {
    const char* value = environment(name);
    return value ? value : "";
  };

  if (const auto output = get("WOBBLEJAR_OUTPUT"); output == "window") {
    settings.output = OutputChoice::window;
  } else if (output == "terminal") {
    settings.output = OutputChoice::terminal;
  } else if (!output.empty()) {
    refuse("WOBBLEJAR_OUTPUT", output);
  }

  if (const auto rate = get("WOBBLEJAR_RATE"); !rate.empty()) {
    int value = -1;
    const auto [end, error] = std::from_chars(rate.data(), rate.data() + rate.size(), value);
    if (error != std::errc() || end != rate.data() + rate.size() || value < 0 || value > 10000) {
      refuse("WOBBLEJAR_RATE", rate);
    }
    settings.rate = value;
  }

  if (const auto fullscreen = get("WOBBLEJAR_FULLSCREEN"); fullscreen == "1") {
    settings.fullscreen = true;
  } else if (!fullscreen.empty() && fullscreen != "0") {
    refuse("WOBBLEJAR_FULLSCREEN", fullscreen);
  }

  if (const auto renderer = get("WOBBLEJAR_RENDERER"); renderer == "software") {
    settings.renderer = RendererChoice::software;
  } else if (renderer == "gpu") {
    settings.renderer = RendererChoice::gpu;
  } else if (!renderer.empty() && renderer != "auto") {
    refuse("WOBBLEJAR_RENDERER", renderer);
  }

  if (const auto graphics = get("WOBBLEJAR_TERMINAL_GRAPHICS"); graphics == "cells") {
    settings.terminal_graphics = GraphicsChoice::cells;
  } else if (graphics == "kitty") {
    settings.terminal_graphics = GraphicsChoice::kitty;
  } else if (graphics == "sixel") {
    settings.terminal_graphics = GraphicsChoice::sixel;
  } else if (!graphics.empty() && graphics != "auto") {
    refuse("WOBBLEJAR_TERMINAL_GRAPHICS", graphics);
  }

  if (const auto seed = get("WOBBLEJAR_SEED"); !seed.empty()) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(seed.data(), seed.data() + seed.size(), value);
    if (error != std::errc() || end != seed.data() + seed.size()) refuse("WOBBLEJAR_SEED", seed);
    settings.seed = value;
  }
  return settings;
}

Settings read_settings() {
  return read_settings([](const char* name) { return static_cast<const char*>(std::getenv(name)); });
}

}  // namespace wj
