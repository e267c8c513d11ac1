#pragma once
// Keyboard events of the window become the bytes a PC program read from its keyboard.
//
// Characters come from text input, so they follow the keyboard layout and Shift; keys without a
// character come from key presses: Esc, Enter, Backspace and Tab as their control bytes,
// Ctrl+letter as 0x01..0x1A, cursor and function keys as 0 and then the PC BIOS scan code.
// Alt+Enter and F11 toggle fullscreen and give no byte. Modifier keys alone give nothing.
#include <SDL.h>

#include <array>
#include <cstdint>

namespace wj {

struct KeyBytes {
  std::array<std::uint8_t, SDL_TEXTINPUTEVENT_TEXT_SIZE> bytes{};
  int count = 0;
  bool toggle_fullscreen = false;
};

// What one event types; nothing for events that are not key presses or text.
KeyBytes translate_key_event(const SDL_Event& event);

}  // namespace wj
