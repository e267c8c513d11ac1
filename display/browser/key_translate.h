#pragma once
// A web page's key presses become the bytes a PC program read from its keyboard, as in the window.
//
// A key is given as KeyboardEvent.key names it, in UTF-8, with the modifiers held. A character
// (one code point up to 0xFF) gives its Latin-1 byte; Ctrl+letter 0x01..0x1A; Esc, Enter,
// Backspace, Tab, the cursor and function keys their bytes from display/pc_keys.h. Lowercase f and
// Alt+Enter toggle fullscreen and give no byte, the way Alt+Enter and F11 do in the window.
// F11, the browser's own fullscreen key, and anything else (modifiers alone, dead keys, Cmd
// shortcuts) give nothing.
#include <array>
#include <cstdint>
#include <string_view>

namespace wj {

struct KeyModifiers {
  bool ctrl = false, alt = false, meta = false;
};

struct TypedBytes {
  std::array<std::uint8_t, 2> bytes{};
  int count = 0;
  bool toggle_fullscreen = false;
};

TypedBytes translate_web_key(std::string_view key, KeyModifiers modifiers);

}  // namespace wj
