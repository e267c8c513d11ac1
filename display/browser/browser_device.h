#pragma once
// The page's device: the display drawn as RGBA pixels for a canvas, and key bytes from the page.
//
// The page calls in; nothing here waits. Bytes the page types, and a script of bytes for chosen
// passes, go through a KeyFeed, as the recorder's do: they enter the key queue at the next key poll
// (or when the host asks, before the start key), and those that find it full wait for room, so none
// is dropped. Each byte that enters is noted with its pass, so a run can be replayed. With a halt
// pass, the run stops at that pass's key poll: the queue is emptied, nothing more
// is typed, and the host runs no further pass, so the picture stays as that poll found it.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "display/console_font/text_image.h"
#include "display/device.h"
#include "display/display.h"
#include "display/key_feed.h"

namespace wj {

struct BrowserConfig {
  long halt_pass = 0;  // 0: never
};

struct QueuedKey {
  std::int32_t pass;  // the key poll at which it entered the queue; 0 before the first pass
  std::int32_t byte;
};

// What the last draw_frame drew.
enum class DrawnImage : int { none = 0, picture = 1, text = 2 };

class BrowserDevice final : public Device {
 public:
  explicit BrowserDevice(const BrowserConfig& config) : config_(config) {}

  void mode_changed(Mode) override { changed_ = true; }
  void text_written(std::string_view) override { changed_ = true; }
  void key_poll() override;
  void wait_for_key() override;  // the host reads only waiting keys; the input has ended otherwise

  void type_key(std::uint8_t byte) { keys_.type(byte); }
  void script_key(long pass, std::uint8_t byte) { keys_.script({pass, byte}); }  // passes never decrease
  void feed_keys();  // the waiting bytes into the key queue now, as far as it has room

  long passes() const { return pass_; }
  bool halted() const { return halted_; }
  const std::vector<QueuedKey>& queued_keys() const { return queued_; }

  // The display into the RGBA image when it has changed since the last draw: the picture through
  // its palette (320 x 200) in graphics mode, the text screen in the console font (640 x 400) in
  // text mode.
  DrawnImage draw_frame();
  const std::uint8_t* image() const { return image_.data(); }

 private:
  BrowserConfig config_;
  long pass_ = 0;
  bool halted_ = false;
  bool changed_ = true;
  KeyFeed keys_;
  std::vector<QueuedKey> queued_;
  std::array<std::uint8_t, text_image_width * text_image_height> text_indices_{};
  std::array<std::uint8_t, text_image_width * text_image_height * 4> image_{};
};

}  // namespace wj
