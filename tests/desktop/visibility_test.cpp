// When the window is worth drawing in, from the events that tell of it.
#include "display/desktop/visibility.h"

#include <gtest/gtest.h>

#include <vector>

namespace wj {
namespace {

// Both are negative because SDL's window event numbers are not, so one list can hold the two kinds
// without a clash.
constexpr int covered = -1, uncovered = -2;  // X11 visibility notices among the SDL window events

TEST(WindowVisibility, DrawsOnlyWhenTheWindowCanBeSeen) {
  const struct {
    const char* what;
    std::vector<int> events;
    bool visible;
    // What the last event's call returned, not whether any call returned true; with no events it
    // stays false.
    bool became_visible_at_last;
  } cases[] = {
      {"a new window", {}, true, false},
      {"unmapped", {SDL_WINDOWEVENT_HIDDEN}, false, false},
      {"minimised", {SDL_WINDOWEVENT_MINIMIZED}, false, false},
      {"wholly covered", {covered}, false, false},
      {"minimised, then restored", {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED}, true, true},
      {"unmapped, then shown", {SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_SHOWN}, true, true},
      {"covered, then uncovered", {covered, uncovered}, true, true},
      {"covered, then partly exposed", {covered, SDL_WINDOWEVENT_EXPOSED}, true, true},
      {"covered and minimised, then restored but still covered",
       {covered, SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED}, false, false},
      {"moved and resized while in view", {SDL_WINDOWEVENT_MOVED, SDL_WINDOWEVENT_SIZE_CHANGED}, true, false},
      {"shown while in view", {SDL_WINDOWEVENT_SHOWN}, true, false},
      {"focus lost while minimised", {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_FOCUS_LOST}, false, false},
  };
  // Being covered and being minimised are separate reasons not to draw. In the row that ends still
  // covered, the restore lifts only the second, so the window stays out of view and nothing is
  // reported. A show while already in view reports nothing either: only the change from unseen to
  // seen counts.
  for (const auto& c : cases) {
    WindowVisibility visibility;
    bool became_visible = false;
    for (const int event : c.events) {
      // The made-up numbers must be sorted out here, before the cast to Uint8 below would turn -1
      // into 255.
      if (event == covered || event == uncovered) {
        became_visible = visibility.take_fully_obscured(event == covered);
      } else {
        became_visible = visibility.take_window_event(static_cast<Uint8>(event));
      }
    }
    EXPECT_EQ(visibility.visible(), c.visible) << c.what;
    EXPECT_EQ(became_visible, c.became_visible_at_last) << c.what;
  }
}

}  // namespace
}  // namespace wj
