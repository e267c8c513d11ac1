/*
 * Draws the display as RGBA bytes and passes typed bytes on to the key queue. key_poll raises the
 * pass number, marks the image stale and feeds the keys; draw_frame clears that mark and redraws
 * the whole image, or returns at once when nothing set it. The mode and text callbacks set the
 * same mark.
 */
#include "display/browser/browser_device.h"

#include <cstring>

#include "display/widen.h"

namespace wj {
namespace {

constexpr std::uint8_t quit_byte = 0x1B;
constexpr std::uint8_t opaque = 0xFF;
constexpr std::array<std::uint8_t, 4> text_foreground{0xAA, 0xAA, 0xAA, opaque};  // the PC's light grey
constexpr std::array<std::uint8_t, 4> text_background{0, 0, 0, opaque};

// A pixel's four bytes as one value, in memory order R, G, B, A.
std::uint32_t rgba_value(std::array<std::uint8_t, 4> bytes) {
  std::uint32_t value;
  std::memcpy(&value, bytes.data(), sizeof value);
  return value;
}

void draw_picture(const Display& display, std::uint8_t* rgba) {
  // Widening the 256 entries once per draw leaves one table load and a four-byte copy for each
  // pixel.
  std::array<std::uint32_t, 256> colours;
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const Colour& c = display.palette[i];
    colours[i] = rgba_value({widen_component(c.red), widen_component(c.green), widen_component(c.blue), opaque});
  }
  const std::uint8_t* index = display.memory.data();
  for (int i = 0; i < picture_size; ++i, rgba += 4) std::memcpy(rgba, &colours[index[i]], 4);
}

// The text screen's indices (0 background, 1 lit) as light grey on black.
void colour_text_image(const std::uint8_t* indices, std::uint8_t* rgba) {
  const std::array<std::uint32_t, 2> colours{rgba_value(text_background), rgba_value(text_foreground)};
  for (int i = 0; i < text_image_width * text_image_height; ++i, rgba += 4) std::memcpy(rgba, &colours[indices[i]], 4);
}

}  // namespace

void BrowserDevice::key_poll() {
  if (halted_) return;
  ++pass_;
  changed_ = true;
  // pass_ has already been raised here, so a halt_pass of 1 stops at the first poll and 0 never
  // matches.
  if (pass_ == config_.halt_pass) {
    halted_ = true;
    keys_.clear();
    clear_keys();
    return;
  }
  feed_keys();
}

void BrowserDevice::wait_for_key() {
  feed_keys();
  // Checked after the feed, so typed and scripted bytes go first and quit_byte is held only when
  // none is waiting.
  if (!keys_waiting()) hold_key(quit_byte);
}

void BrowserDevice::feed_keys() {
  keys_.feed(pass_);
  // A byte that had to wait for room is noted with the pass at which it got in, not the one at
  // which it was typed.
  for (std::uint8_t byte : keys_.entered()) queued_.push_back({static_cast<std::int32_t>(pass_), byte});
}

DrawnImage BrowserDevice::draw_frame() {
  if (!changed_) return DrawnImage::none;
  changed_ = false;
  if (the_display.mode == Mode::graphics) {
    draw_picture(the_display, image_.data());
    return DrawnImage::picture;
  }
  draw_text_screen(the_display.text, text_indices_.data(), text_image_width);
  colour_text_image(text_indices_.data(), image_.data());
  return DrawnImage::text;
}

}  // namespace wj
