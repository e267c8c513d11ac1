#include "display/window/key_map.h"

#include <cstddef>

namespace wj {
namespace {

struct KeyCode {
  SDL_Keycode key;
  std::uint8_t byte;  // the byte, or the scan code after a 0 when two_bytes
  bool two_bytes;
};

// Keys without a character of their own. Printable keys are left to text input.
constexpr KeyCode key_codes[] = {
    {SDLK_ESCAPE, 0x1B, false},    //
    {SDLK_RETURN, 0x0D, false},    //
    {SDLK_KP_ENTER, 0x0D, false},  //
    {SDLK_BACKSPACE, 0x08, false}, //
    {SDLK_TAB, 0x09, false},       //
    {SDLK_UP, 0x48, true},         //
    {SDLK_DOWN, 0x50, true},       //
    {SDLK_LEFT, 0x4B, true},       //
    {SDLK_RIGHT, 0x4D, true},      //
    {SDLK_HOME, 0x47, true},       //
    {SDLK_END, 0x4F, true},        //
    {SDLK_PAGEUP, 0x49, true},     //
    {SDLK_PAGEDOWN, 0x51, true},   //
    {SDLK_INSERT, 0x52, true},     //
    {SDLK_DELETE, 0x53, true},     //
    {SDLK_F1, 0x3B, true},         //
    {SDLK_F2, 0x3C, true},         //
    {SDLK_F3, 0x3D, true},         //
    {SDLK_F4, 0x3E, true},         //
    {SDLK_F5, 0x3F, true},         //
    {SDLK_F6, 0x40, true},         //
    {SDLK_F7, 0x41, true},         //
    {SDLK_F8, 0x42, true},         //
    {SDLK_F9, 0x43, true},         //
    {SDLK_F10, 0x44, true},        //
    {SDLK_F12, 0x86, true},        //
};

void add_byte(KeyBytes& out, std::uint8_t byte) {
  if (out.count < static_cast<int>(out.bytes.size())) out.bytes[out.count++] = byte;
}

KeyBytes translate_key_down(const SDL_KeyboardEvent& event) {
  KeyBytes out;
  const SDL_Keycode key = event.keysym.sym;
  const Uint16 mod = event.keysym.mod;
  const bool alt = mod & KMOD_ALT;
  if (key == SDLK_F11 || (alt && (key == SDLK_RETURN || key == SDLK_KP_ENTER))) {
    out.toggle_fullscreen = event.repeat == 0;  // holding the key toggles once
    return out;
  }
  if ((mod & KMOD_CTRL) && key >= SDLK_a && key <= SDLK_z) {
    add_byte(out, static_cast<std::uint8_t>(key - SDLK_a + 1));
    return out;
  }
  for (const KeyCode& code : key_codes) {
    if (code.key != key) continue;
    if (code.two_bytes) add_byte(out, 0);
    add_byte(out, code.byte);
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
    int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if ((lead == 0xC2 || lead == 0xC3) && (s[i + 1] & 0xC0) == 0x80) {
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
