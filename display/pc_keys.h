#pragma once
// The keys without a character of their own, and the bytes a PC program read for them: a control
// byte, or 0 and then the BIOS scan code. Every device that has such keys takes their bytes from
// here. Each key is named as a web page's KeyboardEvent.key names it ("Escape", "ArrowUp", "F1",
// "Clear" for the keypad's 5 without Num Lock), names that say which key is meant without any
// device's own codes; "Shift+Tab" is the one key with a modifier that the PC gives a code of its own.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace wj {

struct PcKey {
  std::string_view name;
  std::uint8_t byte;  // the byte, or the scan code after a 0 when two_bytes
  bool two_bytes;
};

inline constexpr PcKey pc_keys[] = {
    {"Escape", 0x1B, false},    //
    {"Enter", 0x0D, false},     //
    {"Backspace", 0x08, false}, //
    {"Tab", 0x09, false},       //
    {"Shift+Tab", 0x0F, true},  //
    {"ArrowUp", 0x48, true},    //
    {"ArrowDown", 0x50, true},  //
    {"ArrowLeft", 0x4B, true},  //
    {"ArrowRight", 0x4D, true}, //
    {"Home", 0x47, true},       //
    {"End", 0x4F, true},        //
    {"PageUp", 0x49, true},     //
    {"PageDown", 0x51, true},   //
    {"Insert", 0x52, true},     //
    {"Delete", 0x53, true},     //
    {"Clear", 0x4C, true},      //
    {"F1", 0x3B, true},         //
    {"F2", 0x3C, true},         //
    {"F3", 0x3D, true},         //
    {"F4", 0x3E, true},         //
    {"F5", 0x3F, true},         //
    {"F6", 0x40, true},         //
    {"F7", 0x41, true},         //
    {"F8", 0x42, true},         //
    {"F9", 0x43, true},         //
    {"F10", 0x44, true},        //
    {"F11", 0x85, true},        //
    {"F12", 0x86, true},        //
};

// The key of that name, or nullptr.
constexpr const PcKey* find_pc_key(std::string_view name) {
  for (const PcKey& key : pc_keys)
    if (key.name == name) return &key;
  return nullptr;
}

// The key of that name, for tables built at compile time: a name not in pc_keys does not compile.
consteval PcKey pc_key(std::string_view name) { return *find_pc_key(name); }

}  // namespace wj
