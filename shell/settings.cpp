#include "shell/settings.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace wj {

namespace {

// A value's words and what each sets, for the settings that take one of a few words.
template <typename Choice>
struct Word {
  std::string_view text;
  Choice choice;
};

template <typename Choice, std::size_t count>
bool read_word(std::string_view value, const Word<Choice> (&words)[count], Choice& into) {
  for (const Word<Choice>& word : words) {
    if (value == word.text) {
      into = word.choice;
      return true;
    }
  }
  return false;
}

// A whole decimal number within [lowest, highest]: no sign, no spaces, nothing after it.
template <typename Number>
bool read_number(std::string_view value, Number lowest, Number highest, Number& into) {
  if (value.empty() || value.front() < '0' || value.front() > '9') return false;  // "-0" is no number here
  Number number{};
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end != value.data() + value.size() || number < lowest || number > highest) return false;
  into = number;
  return true;
}

constexpr Word<OutputChoice> output_words[] = {{"window", OutputChoice::window}, {"terminal", OutputChoice::terminal}};
constexpr Word<bool> fullscreen_words[] = {{"0", false}, {"1", true}};
constexpr Word<RendererChoice> renderer_words[] = {
    {"auto", RendererChoice::automatic}, {"software", RendererChoice::software}, {"gpu", RendererChoice::gpu}};
constexpr Word<GraphicsChoice> graphics_words[] = {{"auto", GraphicsChoice::automatic},
                                                   {"cells", GraphicsChoice::cells},
                                                   {"kitty", GraphicsChoice::kitty},
                                                   {"sixel", GraphicsChoice::sixel},
                                                   {"iterm", GraphicsChoice::iterm}};

// One setting: what the documentation says of it, and how a non-empty value is read into the settings
// (false when the value is not one it accepts).
struct SettingRule {
  SettingInfo info;
  bool (*read)(std::string_view value, Settings& settings);
};

const SettingRule setting_rules[] = {
    {{"WOBBLEJAR_OUTPUT", "window, terminal", "the window when a graphical display is reachable, else the terminal",
      "where the animation is shown"},
     [](std::string_view value, Settings& s) { return read_word(value, output_words, s.output); }},
    {{"WOBBLEJAR_RATE", "0..10000", "70", "passes per second; 0 runs as fast as the machine allows"},
     [](std::string_view value, Settings& s) { return read_number(value, 0, 10000, s.rate); }},
    {{"WOBBLEJAR_FULLSCREEN", "0, 1", "0", "1 starts the window in desktop fullscreen"},
     [](std::string_view value, Settings& s) { return read_word(value, fullscreen_words, s.fullscreen); }},
    {{"WOBBLEJAR_RENDERER", "auto, software, gpu", "auto",
      "how the window draws: on the GPU where it is accelerated, else on the CPU; software or gpu forces one"},
     [](std::string_view value, Settings& s) { return read_word(value, renderer_words, s.renderer); }},
    {{"WOBBLEJAR_TERMINAL_GRAPHICS", "auto, cells, kitty, sixel, iterm", "auto",
      "how the terminal draws the picture: auto asks the terminal and takes kitty images, OSC 1337 inline images "
      "or sixel where it has them (half blocks inside tmux), cells is half blocks, kitty, sixel and iterm force "
      "those"},
     [](std::string_view value, Settings& s) { return read_word(value, graphics_words, s.terminal_graphics); }},
    {{"WOBBLEJAR_SEED", "0..4294967295", "the clock",
      "seeds the random draw with its low 16 bits instead of the clock, in the window and the terminal alike, "
      "so that wobblejar-record --seed renders the same run"},
     [](std::string_view value, Settings& s) {
       std::uint32_t seed = 0;
       if (!read_number<std::uint32_t>(value, 0, UINT32_MAX, seed)) return false;
       s.seed = seed;
       return true;
     }},
};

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

}  // namespace

const std::vector<SettingInfo>& setting_table() {
  static const std::vector<SettingInfo> table = [] {
    std::vector<SettingInfo> infos;
    for (const SettingRule& rule : setting_rules) infos.push_back(rule.info);
    return infos;
  }();
  return table;
}

Settings read_settings(const Environment& environment) {
  Settings settings;
  for (const SettingRule& rule : setting_rules) {
    const char* value = environment(rule.info.name);
    if (value == nullptr || *value == '\0') continue;
    if (!rule.read(value, settings)) {
      throw SettingError(std::string(rule.info.name) + "='" + escape_value(value) +
                         "' is not valid; accepted values: " + rule.info.accepted);
    }
  }
  return settings;
}

Settings read_settings() {
  return read_settings([](const char* name) { return static_cast<const char*>(std::getenv(name)); });
}

}  // namespace wj
