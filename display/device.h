#pragma once
// The seam between the emulated display and a real output.
//
// A device (window, terminal, recorder) is told of mode switches and console text, is called once
// per pass at the key poll to bring the picture and palette to its output, and feeds key bytes into
// the key queue with push_key or hold_key. Devices read the display and never write it: the seven
// operations write it, and so does the presentation, which stores the picture's indices straight into
// video memory (the_display.memory) as the program it copies did. The key queue is the one part a
// device changes, through push_key, hold_key and clear_keys.
#include <string_view>

#include "display/display.h"

namespace wj {

class Device {
 public:
  virtual ~Device() = default;
  // After set_graphics_mode or set_text_mode has changed the display.
  virtual void mode_changed(Mode) {}
  // After write_console_text has put text on the text screen.
  virtual void text_written(std::string_view) {}
  // Once per pass, at the key poll, before the queue is looked at: show, pace, take in keys.
  virtual void key_poll() {}
  // read_key found nothing waiting: return once a byte has been queued (push_key or hold_key).
  virtual void wait_for_key() = 0;
};

// Makes device the one the display talks to; nullptr detaches it. The device outlives its attachment.
void attach_device(Device* device);

}  // namespace wj
