#include "display/browser/key_translate.h"

#include "display/pc_keys.h"

namespace wj {
namespace {

constexpr std::uint8_t ctrl_a = 0x01;
constexpr std::string_view browser_fullscreen_key = "F11";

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
  if ((key == "f" && !modifiers.ctrl && !modifiers.alt && !modifiers.meta) || (modifiers.alt && key == "Enter")) {
    out.toggle_fullscreen = true;
    return out;
  }
  if (modifiers.meta) return out;
  const int character = latin1_character(key);
  if (modifiers.ctrl) {
    if (character >= 'a' && character <= 'z') add_byte(out, static_cast<std::uint8_t>(character - 'a' + ctrl_a));
    if (character >= 'A' && character <= 'Z') add_byte(out, static_cast<std::uint8_t>(character - 'A' + ctrl_a));
    if (out.count > 0) return out;
  }
  if (character >= 0x20 && !modifiers.ctrl) {
    add_byte(out, static_cast<std::uint8_t>(character));
    return out;
  }
  if (key == browser_fullscreen_key) return out;  // left to the browser, as it always takes it
  if (const PcKey* pc = find_pc_key(key)) {
    if (pc->two_bytes) add_byte(out, 0);
    add_byte(out, pc->byte);
  }
  return out;
}

}  // namespace wj
