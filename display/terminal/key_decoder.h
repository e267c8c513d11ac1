#pragma once
// Turns the bytes a terminal sends for keys into the bytes a PC keyboard gives.
//
// Plain bytes pass through as typed, but for NUL (Ctrl-@), which the PC gives as 0, 3, and DEL, the
// Backspace of most terminals, which gives Backspace's byte. The escape sequences of cursor,
// editing and function keys (CSI "ESC [" and SS3 "ESC O" forms, with or without parameters such
// as modifiers) become the key's bytes of display/pc_keys.h, 0 then its BIOS scan code; a
// complete sequence the table does not know becomes 0, unknown_scan_code. No key gives 0, 0, so
// every key press counts as one, as on the PC.
// An Esc that nothing follows is only known as a key once input has paused: the caller waits
// (lone_escape_timeout) and then calls flush_pending. Pure: no clock, no I/O.
#include <chrono>
#include <cstdint>
#include <string>

namespace wj {

inline constexpr std::chrono::milliseconds lone_escape_timeout{25};
inline constexpr std::uint8_t unknown_scan_code = 0xFF;  // no PC key has it

class KeyDecoder {
 public:
  // Takes one byte from the terminal; appends the key bytes it completes to out.
  void feed(std::uint8_t byte, std::string& out);
  // True while a started sequence waits for more bytes.
  bool pending() const { return state_ != State::ground; }
  // Input has paused: a lone Esc becomes 0x1B; a sequence cut short counts as unknown.
  void flush_pending(std::string& out);

 private:
  enum class State : std::uint8_t { ground, escape, csi, ss3, linux_function };
  void finish_csi(char final_byte, std::string& out);
  void finish_ss3(char final_byte, std::string& out);

  State state_ = State::ground;
  std::string parameters_;  // the parameter and intermediate bytes of the CSI sequence so far
};

}  // namespace wj
