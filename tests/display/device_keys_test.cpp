// Every device types a key as display/pc_keys.h says: the window's key presses, the terminal's
// escape sequences (every form terminals send for the key) and the page's key names, for each key
// of the table. A device without a key (F11 is the window's and the browser's fullscreen key;
// Shift-Tab and the keypad's 5 reach the window and the page as Tab and nothing; Tab and the
// function keys are the browser's in the page) says so here.
#include <SDL.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "display/browser/key_translate.h"
#include "display/pc_keys.h"
#include "display/terminal/key_decoder.h"
#include "display/window/key_map.h"

namespace wj {
namespace {

constexpr SDL_Keycode no_window_key = SDLK_UNKNOWN;

struct DeviceKeys {
  std::string_view name;                 // in pc_keys
  SDL_Keycode window;                    // the key press, or no_window_key
  std::vector<std::string> terminal;     // every sequence terminals send for it
  bool page;                             // the page gets the key by its name
};

const DeviceKeys device_keys[] = {
    {"Escape", SDLK_ESCAPE, {"\x1B"}, true},
    {"Enter", SDLK_RETURN, {"\r"}, true},
    {"Backspace", SDLK_BACKSPACE, {"\x7F", "\b"}, true},
    {"Tab", SDLK_TAB, {"\t"}, false},
    {"Shift+Tab", no_window_key, {"\x1B[Z"}, false},
    {"ArrowUp", SDLK_UP, {"\x1B[A", "\x1BOA", "\x1B[1;5A"}, true},
    {"ArrowDown", SDLK_DOWN, {"\x1B[B", "\x1BOB"}, true},
    {"ArrowLeft", SDLK_LEFT, {"\x1B[D", "\x1BOD"}, true},
    {"ArrowRight", SDLK_RIGHT, {"\x1B[C", "\x1BOC"}, true},
    {"Home", SDLK_HOME, {"\x1B[H", "\x1BOH", "\x1B[1~", "\x1B[7~"}, true},
    {"End", SDLK_END, {"\x1B[F", "\x1BOF", "\x1B[4~", "\x1B[8~"}, true},
    {"PageUp", SDLK_PAGEUP, {"\x1B[5~"}, true},
    {"PageDown", SDLK_PAGEDOWN, {"\x1B[6~"}, true},
    {"Insert", SDLK_INSERT, {"\x1B[2~"}, true},
    {"Delete", SDLK_DELETE, {"\x1B[3~"}, true},
    {"Clear", no_window_key, {"\x1B[E", "\x1BOE", "\x1B[G"}, true},
    {"F1", SDLK_F1, {"\x1BOP", "\x1B[11~", "\x1B[[A"}, false},
    {"F2", SDLK_F2, {"\x1BOQ", "\x1B[12~", "\x1B[[B"}, false},
    {"F3", SDLK_F3, {"\x1BOR", "\x1B[13~", "\x1B[[C"}, false},
    {"F4", SDLK_F4, {"\x1BOS", "\x1B[14~", "\x1B[[D"}, false},
    {"F5", SDLK_F5, {"\x1B[15~", "\x1B[[E"}, false},
    {"F6", SDLK_F6, {"\x1B[17~"}, false},
    {"F7", SDLK_F7, {"\x1B[18~"}, false},
    {"F8", SDLK_F8, {"\x1B[19~"}, false},
    {"F9", SDLK_F9, {"\x1B[20~"}, false},
    {"F10", SDLK_F10, {"\x1B[21~"}, false},
    {"F11", no_window_key, {"\x1B[23~"}, false},
    {"F12", SDLK_F12, {"\x1B[24~"}, false},
};

std::string bytes_of(const PcKey& key) {
  std::string bytes;
  if (key.two_bytes) bytes += '\0';
  bytes += static_cast<char>(key.byte);
  return bytes;
}

std::string window_bytes(SDL_Keycode key) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = key;
  event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  const KeyBytes typed = translate_key_event(event);
  return std::string(typed.bytes.begin(), typed.bytes.begin() + typed.count);
}

std::string terminal_bytes(const std::string& sequence) {
  KeyDecoder decoder;
  std::string keys;
  for (char c : sequence) decoder.feed(static_cast<std::uint8_t>(c), keys);
  decoder.flush_pending(keys);  // input pauses, as after a lone Esc
  return keys;
}

std::string page_bytes(std::string_view name) {
  const TypedBytes typed = translate_web_key(name, {});
  return std::string(typed.bytes.begin(), typed.bytes.begin() + typed.count);
}

TEST(DeviceKeys, EveryDeviceTypesAKeyAlike) {
  for (const PcKey& key : pc_keys) {
    SCOPED_TRACE(std::string(key.name));
    const DeviceKeys* row = nullptr;
    for (const DeviceKeys& keys : device_keys) {
      if (keys.name == key.name) row = &keys;
    }
    ASSERT_NE(row, nullptr) << "not in this test's table";
    const std::string expected = bytes_of(key);
    if (row->window != no_window_key) {
      EXPECT_EQ(window_bytes(row->window), expected) << "window";
    }
    ASSERT_FALSE(row->terminal.empty());
    for (const std::string& sequence : row->terminal) EXPECT_EQ(terminal_bytes(sequence), expected) << "terminal";
    if (row->page) {
      EXPECT_EQ(page_bytes(key.name), expected) << "page";
    }
  }
  EXPECT_EQ(std::size(device_keys), std::size(pc_keys));
}

}  // namespace
}  // namespace wj
