#pragma once
// The window's title: where the user is in the run, changed at most once a second.
//
// Over the text screen the title is the program's name alone; over the picture it adds the screen
// (0..7) and the palette: 0 for the one the picture starts with, one more for every palette shown
// after it ("Wobblejar — screen 3, palette 2"). A change within a second of the last one waits for
// the second to be over, and then the newest title is shown.
#include <chrono>
#include <optional>
#include <string>

#include "display/display.h"

namespace wj {

struct TitleFacts {
  bool picture = false;  // false: the text screen
  int screen = 0;
  int palette = 0;
  friend bool operator==(const TitleFacts&, const TitleFacts&) = default;
};

std::string window_title(const TitleFacts& facts);

class TitleSchedule {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration least_interval = std::chrono::seconds(1);

  // The title to set now, if any: the first call always gives one.
  std::optional<std::string> title_to_set(const TitleFacts& facts, Clock::time_point now);

 private:
  std::optional<TitleFacts> set_;
  Clock::time_point set_at_{};
};

// Counts the palettes the picture has shown: told the palette at every pass, it counts the changes
// since the picture started. A palette loaded the same as the one before is no change to count.
class PaletteCount {
 public:
  void restart() { seen_.reset(); }  // the picture starts (graphics mode)
  int see(const Palette& palette);   // the count after this pass

 private:
  std::optional<Palette> seen_;
  int count_ = 0;
};

}  // namespace wj
