#pragma once
// The emulated display: a picture of palette indices, a palette of 6-bit components, an 80 x 25 text
// screen and a queue of key bytes, and the seven operations the program uses on them.
//
// The picture is the first 64000 bytes of a 64 KiB video memory, pixel (x, y) at y * 320 + x; the
// offset is worked out in 16-bit arithmetic, so any write lands inside the memory. The operations are
// plain functions over the one display, as on the machine the program was made for.
#include <array>
#include <cstdint>

namespace wj {

inline constexpr int picture_width = 320;
inline constexpr int picture_height = 200;
inline constexpr int picture_size = picture_width * picture_height;

// Passes a second at the refresh rate of the display mode the program was made for: the pace of a
// run unless told otherwise, and the clock that recordings are timed by.
inline constexpr int nominal_pass_rate = 70;

enum class Mode : std::uint8_t { text, graphics };

struct Colour {
  std::uint8_t red, green, blue;  // 0..63 each
  friend bool operator==(const Colour&, const Colour&) = default;
};
using Palette = std::array<Colour, 256>;

struct TextScreen {
  static constexpr int columns = 80;
  static constexpr int rows = 25;
  std::array<char, columns * rows> cells;  // ' ' where nothing is written
  int cursor_row, cursor_column;
};

// Key bytes waiting to be read, first in first out. A byte pushed onto a full queue is dropped, as a
// PC keyboard buffer drops keys typed faster than a program reads them. A held byte waits for ever
// behind the queue: once the queue is empty, every read returns it.
struct KeyQueue {
  static constexpr int capacity = 64;
  std::array<std::uint8_t, capacity> bytes;
  int head, count;
  bool held;
  std::uint8_t held_byte;
};

struct Display {
  alignas(64) std::array<std::uint8_t, 65536> memory;  // picture = memory[0..63999], rows of whole cache lines
  Palette palette;
  Mode mode;
  TextScreen text;
  KeyQueue keys;
};

inline Display the_display{};  // the one display; devices and tests read it

inline const std::uint8_t* picture() { return the_display.memory.data(); }

// The seven operations.
void set_graphics_mode();  // clears the picture to 0, loads the default palette (entry 0 black)
void set_text_mode();      // clears the text screen, cursor to the top-left
inline void write_pixel(std::int16_t x, std::int16_t y, std::uint8_t colour) {
  the_display.memory[static_cast<std::uint16_t>(y * 320 + x)] = colour;
}
void write_palette_entry(std::int16_t index, std::int16_t red, std::int16_t green, std::int16_t blue);
std::int16_t is_key_waiting();  // non-zero if a byte waits; consumes nothing, never waits
std::uint8_t read_key();        // the next byte, waiting for one if none is there
void write_console_text(const char* text);

// For devices: how the key queue stands, and key bytes into it.
bool keys_waiting();        // a byte or a held byte waits: the next read_key returns at once
int free_key_slots();       // bytes push_key can still add before the queue is full, 0..capacity
void push_key(std::uint8_t byte);
void hold_key(std::uint8_t byte);
void clear_keys();  // drops the waiting bytes and any held byte

// The keys the animation acts on but for ending: the next screen, and a random palette.
inline constexpr std::uint8_t screen_key = 0x20;   // SPACE
inline constexpr std::uint8_t palette_key = 0x70;  // lowercase p

// Back to the state at program start: text mode, empty screen and queue, no device.
void reset_display();

}  // namespace wj
