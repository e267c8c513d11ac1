/*
 * Holds the operations on the one global display and the key queue behind them. Operations that
 * change the mode or write text update the_display first and then tell the attached device, which
 * can therefore read the new state. Keys go the other way: is_key_waiting() and read_key() call
 * the device, which queues bytes for them to find. A built-in device stands in when none is
 * attached, so the device pointer is never null, and reset_display() runs during static
 * initialisation.
 */
#include "display/display.h"

#include <algorithm>
#include <cstring>

#include "display/device.h"

namespace wj {
namespace {

// Used while no device is attached: there is no keyboard, so the input has ended.
class NoDevice final : public Device {
 public:
  // Held rather than pushed, so that every later read also returns once the queue is empty,
  // instead of waiting for a keyboard that is not there.
  void wait_for_key() override { hold_key(0x1B); }
};

NoDevice no_device;
Device* device = &no_device;

// The default palette of graphics mode: a grey ramp, entry 0 black.
void load_default_palette() {
  // Dividing by 4 brings 0..255 into the 6-bit range: entries 0-3 are 0 and entries 252-255 are
  // 63.
  for (int i = 0; i < 256; ++i) {
    const auto grey = static_cast<std::uint8_t>(i / 4);
    the_display.palette[i] = {grey, grey, grey};
  }
}

void clear_text_screen() {
  TextScreen& text = the_display.text;
  text.cells.fill(' ');
  text.cursor_row = 0;
  text.cursor_column = 0;
}

void scroll_text_screen() {
  TextScreen& text = the_display.text;
  // The ranges overlap, which a forward copy allows because the destination starts before the
  // source.
  std::copy(text.cells.begin() + TextScreen::columns, text.cells.end(), text.cells.begin());
  std::fill(text.cells.end() - TextScreen::columns, text.cells.end(), ' ');
  text.cursor_row = TextScreen::rows - 1;
}

void put_text_char(char c) {
  TextScreen& text = the_display.text;
  if (c == '\n') {
    text.cursor_column = 0;
    if (++text.cursor_row == TextScreen::rows) scroll_text_screen();
    return;
  }
  // The wrap waits for the next character: after 80 characters the column stands at 80, so a
  // newline that follows moves down one row, not two.
  if (text.cursor_column == TextScreen::columns) put_text_char('\n');
  text.cells[text.cursor_row * TextScreen::columns + text.cursor_column] = c;
  ++text.cursor_column;
}

// The display as the program finds it at start: text mode, an empty screen.
const bool display_ready = (reset_display(), true);

}  // namespace

void attach_device(Device* new_device) { device = new_device ? new_device : &no_device; }

void set_graphics_mode() {
  the_display.memory.fill(0);
  load_default_palette();
  the_display.mode = Mode::graphics;
  device->mode_changed(Mode::graphics);
}

void set_text_mode() {
  clear_text_screen();
  the_display.mode = Mode::text;
  device->mode_changed(Mode::text);
}

// Values out of range wrap rather than clamp: index 256 writes entry 0, and a red of 64 becomes 0.
void write_palette_entry(std::int16_t index, std::int16_t red, std::int16_t green, std::int16_t blue) {
  // As on the colour registers: the low 8 bits select the entry, each component keeps 6 bits.
  the_display.palette[index & 0xFF] = {static_cast<std::uint8_t>(red & 63), static_cast<std::uint8_t>(green & 63),
                                       static_cast<std::uint8_t>(blue & 63)};
}

std::int16_t is_key_waiting() {
  // Polled before the queue is looked at, so that a key the device takes in now counts in this
  // pass.
  device->key_poll();
  return keys_waiting() ? 1 : 0;
}

std::uint8_t read_key() {
  KeyQueue& keys = the_display.keys;
  while (!keys_waiting()) device->wait_for_key();
  // Past the loop an empty queue means a held byte, which is returned without being used up.
  if (keys.count == 0) return keys.held_byte;
  const std::uint8_t byte = keys.bytes[keys.head];
  keys.head = (keys.head + 1) % KeyQueue::capacity;
  --keys.count;
  return byte;
}

void write_console_text(const char* text) {
  for (const char* c = text; *c; ++c) put_text_char(*c);
  device->text_written(text);
}

bool keys_waiting() { return the_display.keys.count > 0 || the_display.keys.held; }

int free_key_slots() { return KeyQueue::capacity - the_display.keys.count; }

void push_key(std::uint8_t byte) {
  KeyQueue& keys = the_display.keys;
  if (keys.count == KeyQueue::capacity) return;
  // The free slot lies count places after the head, round the ring: head 60 with 10 waiting gives
  // slot 6.
  keys.bytes[(keys.head + keys.count) % KeyQueue::capacity] = byte;
  ++keys.count;
}

void hold_key(std::uint8_t byte) {
  the_display.keys.held = true;
  the_display.keys.held_byte = byte;
}

void clear_keys() {
  the_display.keys.count = 0;
  the_display.keys.head = 0;
  the_display.keys.held = false;
}

void reset_display() {
  // Detached first; the mode is then set directly, so no device hears of the reset.
  attach_device(nullptr);
  the_display.memory.fill(0);
  load_default_palette();
  the_display.mode = Mode::text;
  clear_text_screen();
  clear_keys();
}

}  // namespace wj
