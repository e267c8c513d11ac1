#pragma once
// Which input ends the fullscreen run: any key press or button press, or the pointer moved past a
// small jitter threshold from where it rested when the run settled, or onto another screen. A motion
// is only where the pointer is now, however it got there: moved relatively (a mouse) or placed
// absolutely (a tablet, a touch screen, a virtual machine's or a remote desktop's pointer). Input during the settling time
// right after start (the release of the key that started the program, the pointer events a new
// window brings) is ignored.
//
// A pure core: the caller gives each event with the time since start.
#include <chrono>

namespace wj::saver {

enum class InputKind { key, button, motion };

struct InputEvent {
  InputKind kind;
  int x = 0, y = 0;  // motion: the pointer on its screen
  int screen = 0;    // motion: which screen (X screen) the pointer is on; a change of screen is a move
};

inline constexpr std::chrono::milliseconds settling_time{500};
inline constexpr int jitter_pixels = 4;  // a move of more than this, on either axis, ends the run

class WakeRule {
 public:
  // x, y, screen: where the pointer is when the windows open.
  WakeRule(int x, int y, int screen = 0) : anchor_x_(x), anchor_y_(y), anchor_screen_(screen) {}

  // True when the event ends the run. since_start: time since the windows were opened.
  bool ends_run(const InputEvent& event, std::chrono::steady_clock::duration since_start);

 private:
  int anchor_x_, anchor_y_, anchor_screen_;  // where the pointer rests
};

}  // namespace wj::saver
