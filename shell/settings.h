#pragma once
// The WOBBLEJAR_ settings of the environment, read and checked in one place before anything opens.
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "display/device_choices.h"
#include "display/display.h"

namespace wj {

struct SettingError : std::runtime_error {  // names the setting and its accepted values
  using std::runtime_error::runtime_error;
};

enum class OutputChoice { automatic, window, terminal };

struct Settings {
  OutputChoice output = OutputChoice::automatic;  // WOBBLEJAR_OUTPUT
  int rate = nominal_pass_rate;                   // WOBBLEJAR_RATE: passes per second, 0 unpaced
  bool fullscreen = false;                        // WOBBLEJAR_FULLSCREEN
  RendererChoice renderer = RendererChoice::automatic;  // WOBBLEJAR_RENDERER
  GraphicsChoice terminal_graphics = GraphicsChoice::automatic;  // WOBBLEJAR_TERMINAL_GRAPHICS
  std::optional<std::uint32_t> seed;              // WOBBLEJAR_SEED; unset: the clock
};

struct SettingInfo {
  const char* name;
  const char* accepted;
  const char* fallback;
  const char* meaning;
};
// Every setting, for the help and the documentation.
const std::vector<SettingInfo>& setting_table();

using Environment = std::function<const char*(const char*)>;

// Throws SettingError on a bad value. An empty value counts as unset.
Settings read_settings(const Environment& environment);
Settings read_settings();  // from the process environment

}  // namespace wj
