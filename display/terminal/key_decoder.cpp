#include "display/terminal/key_decoder.h"

#include <cstdlib>

#include "display/pc_keys.h"

namespace wj {
namespace {

constexpr PcKey unknown_key{"", unknown_scan_code, true};
constexpr PcKey ctrl_at{"", 0x03, true};  // NUL: Ctrl-@ or Ctrl-Space, 0 then 3 from the BIOS
constexpr std::uint8_t terminal_backspace = 0x7F;  // what most terminals send for Backspace

struct LetterKey {
  char final_byte;  // of "ESC [ ... X" or "ESC O X"
  PcKey key;
};

constexpr LetterKey letter_keys[] = {
    {'A', pc_key("ArrowUp")},    //
    {'B', pc_key("ArrowDown")},  //
    {'C', pc_key("ArrowRight")}, //
    {'D', pc_key("ArrowLeft")},  //
    {'H', pc_key("Home")},       //
    {'F', pc_key("End")},        //
    {'P', pc_key("F1")},         //
    {'Q', pc_key("F2")},         //
    {'R', pc_key("F3")},         //
    {'S', pc_key("F4")},         //
    {'Z', pc_key("Shift+Tab")},  //
    {'E', pc_key("Clear")},      // keypad 5, the centre of the cursor keys
    {'G', pc_key("Clear")},      // keypad 5 of the Linux console and PuTTY
};

struct TildeKey {
  int number;  // of "ESC [ number ~"
  PcKey key;
};

constexpr TildeKey tilde_keys[] = {
    {1, pc_key("Home")},     //
    {2, pc_key("Insert")},   //
    {3, pc_key("Delete")},   //
    {4, pc_key("End")},      //
    {5, pc_key("PageUp")},   //
    {6, pc_key("PageDown")}, //
    {7, pc_key("Home")},     // rxvt
    {8, pc_key("End")},      // rxvt
    {11, pc_key("F1")},      //
    {12, pc_key("F2")},      //
    {13, pc_key("F3")},      //
    {14, pc_key("F4")},      //
    {15, pc_key("F5")},      //
    {17, pc_key("F6")},      //
    {18, pc_key("F7")},      //
    {19, pc_key("F8")},      //
    {20, pc_key("F9")},      //
    {21, pc_key("F10")},     //
    {23, pc_key("F11")},     //
    {24, pc_key("F12")},     //
};

// The Linux console's F1..F5: "ESC [ [ A" .. "ESC [ [ E".
constexpr PcKey linux_function_keys[] = {pc_key("F1"), pc_key("F2"), pc_key("F3"), pc_key("F4"), pc_key("F5")};

constexpr std::size_t longest_parameters = 16;

bool is_parameter_byte(std::uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool is_intermediate_byte(std::uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool is_final_byte(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

void append_key(const PcKey& key, std::string& out) {
  if (key.two_bytes) out += '\0';
  out += static_cast<char>(key.byte);
}

// A letter key, or unknown_key when the letter names no key.
const PcKey& letter_key(char final_byte) {
  for (const LetterKey& key : letter_keys) {
    if (key.final_byte == final_byte) return key.key;
  }
  return unknown_key;
}

}  // namespace

void KeyDecoder::feed(std::uint8_t byte, std::string& out) {
  switch (state_) {
    case State::ground:
      if (byte == 0x1B) {
        state_ = State::escape;
      } else if (byte == 0) {
        append_key(ctrl_at, out);
      } else if (byte == terminal_backspace) {
        append_key(pc_key("Backspace"), out);
      } else {
        out += static_cast<char>(byte);
      }
      return;
    case State::escape:
      if (byte == '[') {
        state_ = State::csi;
        parameters_.clear();
        return;
      }
      if (byte == 'O') {
        state_ = State::ss3;
        parameters_.clear();
        return;
      }
      // Esc followed by anything else: the Esc was a key of its own, and so is what follows.
      out += '\x1B';
      state_ = State::ground;
      feed(byte, out);
      return;
    case State::csi:
      if (byte == '[' && parameters_.empty()) {
        state_ = State::linux_function;
        return;
      }
      if ((is_parameter_byte(byte) || is_intermediate_byte(byte)) && parameters_.size() < longest_parameters) {
        parameters_ += static_cast<char>(byte);
        return;
      }
      state_ = State::ground;
      if (is_final_byte(byte)) {
        finish_csi(static_cast<char>(byte), out);
        return;
      }
      // Not a sequence the terminal would send: unknown, and the byte counts on its own.
      append_key(unknown_key, out);
      if (!is_parameter_byte(byte) && !is_intermediate_byte(byte)) feed(byte, out);
      return;
    case State::ss3:
      // Some terminals put a modifier digit between "ESC O" and the letter.
      if (is_parameter_byte(byte) && parameters_.size() < longest_parameters) {
        parameters_ += static_cast<char>(byte);
        return;
      }
      state_ = State::ground;
      if (is_final_byte(byte)) {
        finish_ss3(static_cast<char>(byte), out);
        return;
      }
      append_key(unknown_key, out);
      feed(byte, out);
      return;
    case State::linux_function:
      state_ = State::ground;
      if (byte >= 'A' && byte <= 'E') {
        append_key(linux_function_keys[byte - 'A'], out);
        return;
      }
      append_key(unknown_key, out);
      if (!is_final_byte(byte)) feed(byte, out);
      return;
  }
}

void KeyDecoder::flush_pending(std::string& out) {
  if (state_ == State::escape) {
    out += '\x1B';
  } else if (state_ != State::ground) {
    append_key(unknown_key, out);
  }
  state_ = State::ground;
}

void KeyDecoder::finish_csi(char final_byte, std::string& out) {
  // Parameters are "number;modifier" or empty; private markers or intermediates make it unknown.
  for (char c : parameters_) {
    if (!((c >= '0' && c <= '9') || c == ';')) {
      append_key(unknown_key, out);
      return;
    }
  }
  if (final_byte == '~') {
    const int number = std::atoi(parameters_.c_str());
    for (const TildeKey& key : tilde_keys) {
      if (key.number == number) {
        append_key(key.key, out);
        return;
      }
    }
    append_key(unknown_key, out);
    return;
  }
  append_key(letter_key(final_byte), out);
}

void KeyDecoder::finish_ss3(char final_byte, std::string& out) { append_key(letter_key(final_byte), out); }

}  // namespace wj
