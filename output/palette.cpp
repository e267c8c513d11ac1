/*
 * Computes palette components from curves of the index and writes all 256 entries to the display,
 * with either fixed curves or curves drawn from the shared generator.
 */
#include "output/palette.h"

#include <algorithm>
#include <cmath>

#include "display/display.h"
#include "field/random.h"

namespace wj {

int channel_curve_value(int curve, int index) {
  const double i = index;
  switch (curve) {
    case 0: return static_cast<int>((i / 256.0f * 63.0f) * (i / 256.0f));
    case 1: return static_cast<int>(i / 256.0f * 63.0f);
    case 2: return index / 4;
    case 3: return static_cast<int>(std::sqrt(i / 256.0f) * 63.0f);
    // The sine swings the ramp by a quarter either way, so index 255 gives 66, past the 6-bit
    // limit.
    default: return static_cast<int>((std::sin(i * 0.025 * 2.0f) * 0.25f + 1) * (i * 0.25f));
  }
}

void load_initial_palette() {
  for (int i = 0; i < 256; ++i) {
    write_palette_entry(static_cast<std::int16_t>(i), static_cast<std::int16_t>(channel_curve_value(3, i)),
                        static_cast<std::int16_t>(channel_curve_value(2, i)),
                        static_cast<std::int16_t>(channel_curve_value(0, i)));
  }
}

void load_random_palette() {
  // Separate statements fix the order of the draws, so a seed gives the same three curves; they
  // also advance the state that later draws use.
  const int red = draw_random() % 5;
  const int green = draw_random() % 5;
  const int blue = draw_random() % 5;
  auto component = [](int curve, int i) { return static_cast<std::int16_t>(std::min(channel_curve_value(curve, i), 63)); };
  for (int i = 0; i < 256; ++i) {
    write_palette_entry(static_cast<std::int16_t>(i), component(red, i), component(green, i), component(blue, i));
  }
}

}  // namespace wj
