#include "display/browser/key_translate.h"

#include "display/pc_keys.h"

namespace wj {
namespace {

// Keys a browser keeps for itself (focus, reload, find, its own fullscreen, developer tools).
constexpr std::string_view browser_keys[] = {
    "Tab", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
};

bool is_browser_key(std::string_view key) {
  for (std::string_view name : browser_keys)
    if (name == key) return true;
  return false;
}

void add_byte(TypedBytes& out, std::uint8_t byte) { out.bytes[static_cast<std::size_t>(out.count++)] = byte; }

// The one Latin-1 character the key name spells, or -1: ASCII, or a two-byte UTF-8 sequence
// for U+0080..U+00FF.
int latin1_character(std::string_view key) {
  if (key.size() == 1) return static_cast<unsigned char>(key[0]) < 0x80 ? static_cast<unsigned char>(key[0]) : -1;
  if (key.size() != 2) return -1;
  const auto lead = static_cast<unsigned char>(key[0]);
  const auto trail = static_cast<unsigned char>(key[1]);
  if ((lead != 0xC2 && lead != 0xC3) || (trail & 0xC0) != 0x80) return -1;
  return (lead & 0x1F) << 6 | (trail & 0x3F);
}

}  // namespace

TypedBytes translate_web_key(std::string_view key, KeyModifiers modifiers) {
  TypedBytes out;
  const bool modified = modifiers.ctrl || modifiers.alt || modifiers.meta;
  const bool alt_alone = modifiers.alt && !modifiers.ctrl && !modifiers.meta;
  if ((key == "f" && !modified) || (alt_alone && key == "Enter")) {
    out.toggle_fullscreen = true;
    return out;
  }
  if (modified || is_browser_key(key)) return out;
  const int character = latin1_character(key);
  if (character >= 0x20) {
    add_byte(out, static_cast<std::uint8_t>(character));
    return out;
  }
  if (const PcKey* pc = find_pc_key(key)) {
    if (pc->two_bytes) add_byte(out, 0);
    add_byte(out, pc->byte);
  }
  return out;
}

}  // namespace wj
