/*
 * Turns one SDL event into the bytes a PC program would read, or into a request to toggle
 * fullscreen. Key presses and text input take separate paths: the first handles shortcuts,
 * Ctrl+letter and the keys in the table, the second converts UTF-8 to single bytes. A printable
 * key pressed without Ctrl gives nothing on the key path, so its character is not entered twice.
 * No state is kept between events.
 */
#include "display/window/key_map.h"

#include <cstddef>

#include "display/pc_keys.h"

namespace wj {
namespace {

struct KeyCode {
  SDL_Keycode key;
  PcKey pc;  // its bytes
};

// Keys without a character of their own. Printable keys are left to text input.
constexpr KeyCode key_codes[] = {
    {SDLK_ESCAPE, pc_key("Escape")},       //
    {SDLK_RETURN, pc_key("Enter")},        //
    {SDLK_KP_ENTER, pc_key("Enter")},      //
    {SDLK_BACKSPACE, pc_key("Backspace")}, //
    {SDLK_TAB, pc_key("Tab")},             //
    {SDLK_UP, pc_key("ArrowUp")},          //
    {SDLK_DOWN, pc_key("ArrowDown")},      //
    {SDLK_LEFT, pc_key("ArrowLeft")},      //
    {SDLK_RIGHT, pc_key("ArrowRight")},    //
    {SDLK_HOME, pc_key("Home")},           //
    {SDLK_END, pc_key("End")},             //
    {SDLK_PAGEUP, pc_key("PageUp")},       //
    {SDLK_PAGEDOWN, pc_key("PageDown")},   //
    {SDLK_INSERT, pc_key("Insert")},       //
    {SDLK_DELETE, pc_key("Delete")},       //
    {SDLK_F1, pc_key("F1")},               //
    {SDLK_F2, pc_key("F2")},               //
    {SDLK_F3, pc_key("F3")},               //
    {SDLK_F4, pc_key("F4")},               //
    {SDLK_F5, pc_key("F5")},               //
    {SDLK_F6, pc_key("F6")},               //
    {SDLK_F7, pc_key("F7")},               //
    {SDLK_F8, pc_key("F8")},               //
    {SDLK_F9, pc_key("F9")},               //
    {SDLK_F10, pc_key("F10")},             //
    {SDLK_F12, pc_key("F12")},             //
};

// Bytes beyond the array's capacity are dropped, so count never passes its size.
void add_byte(KeyBytes& out, std::uint8_t byte) {
  if (out.count < static_cast<int>(out.bytes.size())) out.bytes[out.count++] = byte;
}

KeyBytes translate_key_down(const SDL_KeyboardEvent& event) {
  KeyBytes out;
  const SDL_Keycode key = event.keysym.sym;
  const Uint16 mod = event.keysym.mod;
  const bool alt = mod & KMOD_ALT;
  // Tested before the table, which would otherwise turn Alt+Enter into an Enter byte.
  if (key == SDLK_F11 || (alt && (key == SDLK_RETURN || key == SDLK_KP_ENTER))) {
    out.toggle_fullscreen = event.repeat == 0;  // holding the key toggles once
    return out;
  }
  if ((mod & KMOD_CTRL) && key >= SDLK_a && key <= SDLK_z) {
    // Ctrl+A gives 1 and Ctrl+C gives 3.
    add_byte(out, static_cast<std::uint8_t>(key - SDLK_a + 1));
    return out;
  }
  for (const KeyCode& code : key_codes) {
    if (code.key != key) continue;
    // The 0 goes first: it tells the reader that a scan code follows, not a character.
    if (code.pc.two_bytes) add_byte(out, 0);
    add_byte(out, code.pc.byte);
    break;
  }
  return out;
}

// UTF-8 text; code points up to 0xFF give their Latin-1 byte, the rest is dropped.
KeyBytes translate_text(const char* text) {
  KeyBytes out;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  for (std::size_t i = 0; i < SDL_TEXTINPUTEVENT_TEXT_SIZE && s[i];) {
    const unsigned char lead = s[i];
    if (lead < 0x80) {
      add_byte(out, lead);
      i += 1;
      continue;
    }
    // The length counts the lead byte too. The skip below also stops at the terminator, so a
    // sequence cut short does not carry it past the end of the text.
    int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if ((lead == 0xC2 || lead == 0xC3) && (s[i + 1] & 0xC0) == 0x80) {
      // Only leads 0xC2 and 0xC3 encode 0x80 to 0xFF: 0xC3 0xA9 gives 3 << 6 | 0x29 = 0xE9.
      add_byte(out, static_cast<std::uint8_t>((lead & 0x1F) << 6 | (s[i + 1] & 0x3F)));
    }
    while (length-- > 0 && i < SDL_TEXTINPUTEVENT_TEXT_SIZE && s[i]) ++i;
  }
  return out;
}

}  // namespace

KeyBytes translate_key_event(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN: return translate_key_down(event.key);
    case SDL_TEXTINPUT: return translate_text(event.text.text);
    default: return {};
  }
}

}  // namespace wj
