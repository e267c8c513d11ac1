/*
 * Builds the title text, limits how often it may change and counts the palettes that it reports.
 */
#include "display/window/window_title.h"

namespace wj {

std::string window_title(const TitleFacts& facts) {
  std::string title = "Wobblejar";
  if (facts.picture) {
    title += " \u2014 screen " + std::to_string(facts.screen) + ", palette " + std::to_string(facts.palette);
  }
  return title;
}

std::optional<std::string> TitleSchedule::title_to_set(const TitleFacts& facts, Clock::time_point now) {
  // A refused change is not stored, so the next call compares its facts with the title last set.
  if (set_ && (*set_ == facts || now - set_at_ < least_interval)) return std::nullopt;
  set_ = facts;
  set_at_ = now;
  return window_title(facts);
}

int PaletteCount::see(const Palette& palette) {
  if (!seen_) {
    count_ = 0;
  } else if (*seen_ != palette) {
    ++count_;
  }
  seen_ = palette;
  return count_;
}

}  // namespace wj
