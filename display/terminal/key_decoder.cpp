#include "display/terminal/key_decoder.h"

#include <array>
#include <cstdlib>

namespace wj {
namespace {

constexpr char unknown_key = static_cast<char>(unknown_scan_code);
constexpr char ctrl_at_scan_code = 0x03;  // NUL: Ctrl-@ or Ctrl-Space, 0 then 3 from the BIOS

struct LetterKey {
  char final_byte;  // of "ESC [ ... X" or "ESC O X"
  char scan_code;
};

constexpr std::array<LetterKey, 12> letter_keys{{
    {'A', 0x48},  // Up
    {'B', 0x50},  // Down
    {'C', 0x4D},  // Right
    {'D', 0x4B},  // Left
    {'H', 0x47},  // Home
    {'F', 0x4F},  // End
    {'P', 0x3B},  // F1
    {'Q', 0x3C},  // F2
    {'R', 0x3D},  // F3
    {'S', 0x3E},  // F4
    {'Z', 0x0F},  // Shift-Tab
    {'E', 0x4C},  // keypad 5, the centre of the cursor keys
}};

struct TildeKey {
  int number;  // of "ESC [ number ~"
  char scan_code;
};

constexpr std::array<TildeKey, 20> tilde_keys{{
    {1, 0x47},             // Home
    {2, 0x52},             // Insert
    {3, 0x53},             // Delete
    {4, 0x4F},             // End
    {5, 0x49},             // PgUp
    {6, 0x51},             // PgDn
    {7, 0x47},             // Home (rxvt)
    {8, 0x4F},             // End (rxvt)
    {11, 0x3B},            // F1
    {12, 0x3C},            // F2
    {13, 0x3D},            // F3
    {14, 0x3E},            // F4
    {15, 0x3F},            // F5
    {17, 0x40},            // F6
    {18, 0x41},            // F7
    {19, 0x42},            // F8
    {20, 0x43},            // F9
    {21, 0x44},            // F10
    {23, static_cast<char>(0x85)},  // F11
    {24, static_cast<char>(0x86)},  // F12
}};

// The Linux console's F1..F5: "ESC [ [ A" .. "ESC [ [ E".
constexpr std::array<char, 5> linux_function_keys{0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

constexpr std::size_t longest_parameters = 16;

bool is_parameter_byte(std::uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool is_intermediate_byte(std::uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool is_final_byte(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

void append_scan_code(char scan_code, std::string& out) {
  out += '\0';
  out += scan_code;
}

// A letter key's scan code, or unknown_key when the letter names no key.
char letter_scan_code(char final_byte) {
  for (const LetterKey& key : letter_keys) {
    if (key.final_byte == final_byte) return key.scan_code;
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
        append_scan_code(ctrl_at_scan_code, out);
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
      append_scan_code(unknown_key, out);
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
      append_scan_code(unknown_key, out);
      feed(byte, out);
      return;
    case State::linux_function:
      state_ = State::ground;
      if (byte >= 'A' && byte <= 'E') {
        append_scan_code(linux_function_keys[byte - 'A'], out);
        return;
      }
      append_scan_code(unknown_key, out);
      if (!is_final_byte(byte)) feed(byte, out);
      return;
  }
}

void KeyDecoder::flush_pending(std::string& out) {
  if (state_ == State::escape) {
    out += '\x1B';
  } else if (state_ != State::ground) {
    append_scan_code(unknown_key, out);
  }
  state_ = State::ground;
}

void KeyDecoder::finish_csi(char final_byte, std::string& out) {
  // Parameters are "number;modifier" or empty; private markers or intermediates make it unknown.
  for (char c : parameters_) {
    if (!((c >= '0' && c <= '9') || c == ';')) {
      append_scan_code(unknown_key, out);
      return;
    }
  }
  if (final_byte == '~') {
    const int number = std::atoi(parameters_.c_str());
    for (const TildeKey& key : tilde_keys) {
      if (key.number == number) {
        append_scan_code(key.scan_code, out);
        return;
      }
    }
    append_scan_code(unknown_key, out);
    return;
  }
  append_scan_code(letter_scan_code(final_byte), out);
}

void KeyDecoder::finish_ss3(char final_byte, std::string& out) { append_scan_code(letter_scan_code(final_byte), out); }

}  // namespace wj
