#pragma once
// A web page's key presses become the bytes a PC program read from its keyboard, as in the window.
//
// A key is given as KeyboardEvent.key names it, in UTF-8, with the modifiers held. A character
// (one code point up to 0xFF) gives its Latin-1 byte; Esc, Enter, Backspace, the cursor keys, Home,
// End, Page Up and Down, Insert and Delete their bytes from display/pc_keys.h. Lowercase f and
// Alt+Enter toggle fullscreen and give no byte, the way Alt+Enter and F11 do in the window. The
// browser's own keys give nothing, so that the page leaves them to it: any key with Ctrl, Alt or
// Meta held, Tab and F1..F12. Nor do modifiers alone or dead keys.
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
