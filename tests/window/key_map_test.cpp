// Keyboard events, as the window receives them, and the PC bytes they type.
#include "display/window/key_map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace wj {
namespace {

// Builds a key press without opening a window. The modifiers are passed in because pressing Shift,
// Ctrl or Alt is a separate event, and a nonzero repeat marks the presses sent while a key is held
// down.
SDL_Event key_down(SDL_Keycode key, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.repeat = repeat;
  event.key.keysym.sym = key;
  // Fills in the scancode that belongs to the keycode, so the two agree as in a real event.
  event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  event.key.keysym.mod = mod;
  return event;
}

// Builds the event that carries typed characters as UTF-8, which may hold several characters at
// once.
SDL_Event text_input(const char* utf8) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  // Copies at most one byte less than the array holds, so a long string is cut short and the last
  // byte stays the terminator.
  std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
  return event;
}

// Keeps just the first count bytes. The count has to mark the end, since zero is itself a typed
// byte: Up gives 0, 0x48 with a count of 2.
std::vector<int> bytes_of(const KeyBytes& typed) { return {typed.bytes.begin(), typed.bytes.begin() + typed.count}; }

struct Case {
  const char* what;
  SDL_Event event;
  std::vector<int> bytes;
};

// Text is decoded from UTF-8 to one byte per character: C3 A9 is (0x03 << 6) | 0x29 = 0xE9, while
// E2 82 AC is U+20AC, above 0xFF, and is dropped without losing its neighbours. Ctrl with a letter
// gives its place in the alphabet, so z, the 26th, is 0x1A. Cursor and function keys give a zero
// and then a code: F1 to F10 run from 0x3B to 0x44, but F12 is 0x86 and does not continue that
// run.
TEST(KeyMap, EventsTypeTheBytesOfAPcKeyboard) {
  const Case cases[] = {
      {"space", text_input(" "), {0x20}},
      {"lowercase p", text_input("p"), {0x70}},
      {"Shift+p", text_input("P"), {0x50}},
      {"a layout's e acute", text_input("\xC3\xA9"), {0xE9}},
      {"a character beyond Latin-1", text_input("\xE2\x82\xAC"), {}},
      {"several characters at once", text_input("a\xE2\x82\xAC" "b"), {'a', 'b'}},
      {"Esc", key_down(SDLK_ESCAPE), {0x1B}},
      {"Esc held down repeats", key_down(SDLK_ESCAPE, KMOD_NONE, 1), {0x1B}},
      {"Enter", key_down(SDLK_RETURN), {0x0D}},
      {"keypad Enter", key_down(SDLK_KP_ENTER), {0x0D}},
      {"Backspace", key_down(SDLK_BACKSPACE), {0x08}},
      {"Tab", key_down(SDLK_TAB), {0x09}},
      {"Ctrl+a", key_down(SDLK_a, KMOD_LCTRL), {0x01}},
      {"Ctrl+Shift+c", key_down(SDLK_c, KMOD_RCTRL | KMOD_LSHIFT), {0x03}},
      {"Ctrl+z", key_down(SDLK_z, KMOD_LCTRL), {0x1A}},
      {"Up", key_down(SDLK_UP), {0, 0x48}},
      {"Down", key_down(SDLK_DOWN), {0, 0x50}},
      {"Left", key_down(SDLK_LEFT), {0, 0x4B}},
      {"Right", key_down(SDLK_RIGHT), {0, 0x4D}},
      {"Home", key_down(SDLK_HOME), {0, 0x47}},
      {"End", key_down(SDLK_END), {0, 0x4F}},
      {"PgUp", key_down(SDLK_PAGEUP), {0, 0x49}},
      {"PgDn", key_down(SDLK_PAGEDOWN), {0, 0x51}},
      {"Insert", key_down(SDLK_INSERT), {0, 0x52}},
      {"Delete", key_down(SDLK_DELETE), {0, 0x53}},
      {"F1", key_down(SDLK_F1), {0, 0x3B}},
      {"F5", key_down(SDLK_F5), {0, 0x3F}},
      {"F10", key_down(SDLK_F10), {0, 0x44}},
      {"F12", key_down(SDLK_F12), {0, 0x86}},
      {"Up held down repeats", key_down(SDLK_UP, KMOD_NONE, 1), {0, 0x48}},
      // Printable keys type through text input only, or each would type twice.
      {"the p key itself", key_down(SDLK_p), {}},
      {"the space bar itself", key_down(SDLK_SPACE), {}},
      {"Shift alone", key_down(SDLK_LSHIFT, KMOD_LSHIFT), {}},
      {"Ctrl alone", key_down(SDLK_RCTRL, KMOD_RCTRL), {}},
      {"Alt alone", key_down(SDLK_LALT, KMOD_LALT), {}},
      {"Caps Lock", key_down(SDLK_CAPSLOCK), {}},
  };
  for (const Case& c : cases) {
    const KeyBytes typed = translate_key_event(c.event);
    EXPECT_EQ(bytes_of(typed), c.bytes) << c.what;
    // Plain Enter is among these rows, so Enter toggles nothing unless Alt is held.
    EXPECT_FALSE(typed.toggle_fullscreen) << c.what;
  }
}

// Here a repeat counts for nothing, unlike a held Esc or Up, which types again; otherwise holding
// F11 would flip the window back and forth.
TEST(KeyMap, FullscreenKeysToggleAndTypeNothing) {
  const struct {
    const char* what;
    SDL_Event event;
    bool toggles;
  } cases[] = {
      {"F11", key_down(SDLK_F11), true},
      {"Alt+Enter", key_down(SDLK_RETURN, KMOD_LALT), true},
      {"AltGr+Enter", key_down(SDLK_RETURN, KMOD_RALT), true},
      {"Alt+keypad Enter", key_down(SDLK_KP_ENTER, KMOD_LALT), true},
      {"F11 held down toggles once", key_down(SDLK_F11, KMOD_NONE, 1), false},
      {"Alt+Enter held down toggles once", key_down(SDLK_RETURN, KMOD_LALT, 1), false},
  };
  for (const auto& c : cases) {
    const KeyBytes typed = translate_key_event(c.event);
    // Alt+Enter must not also type the 0x0D of Enter, even on a repeat that toggles nothing.
    EXPECT_EQ(typed.count, 0) << c.what;
    EXPECT_EQ(typed.toggle_fullscreen, c.toggles) << c.what;
  }
}

TEST(KeyMap, OtherEventsTypeNothing) {
  // The release keeps the Esc keycode, so it would type a second 0x1B if the event type were
  // ignored.
  SDL_Event release = key_down(SDLK_ESCAPE);
  release.type = SDL_KEYUP;
  release.key.state = SDL_RELEASED;
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  for (const SDL_Event& event : {release, motion}) {
    const KeyBytes typed = translate_key_event(event);
    EXPECT_EQ(typed.count, 0);
    EXPECT_FALSE(typed.toggle_fullscreen);
  }
}

}  // namespace
}  // namespace wj
