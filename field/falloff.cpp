#include "field/falloff.h"

#include <cmath>

namespace wj {

// Every value kept in a float below is rounded there on purpose; between those stores the
// arithmetic is double. The constants carry the widths they were written with.
void build_falloff_table(int screen, FalloffTable& table) {
  for (int i = 0; i < falloff_entries; ++i) {
    const float x = static_cast<float>(i * 0.0005);
    float v = static_cast<float>(static_cast<double>(x) * x - x + 0.25f);
    if (screen & 2) {
      float t = static_cast<float>((0.5f - static_cast<double>(x)) * 2.0f);
      t = static_cast<float>(static_cast<double>(t) * t);
      t = static_cast<float>(static_cast<double>(t) * t);
      v = static_cast<float>(v - t * 0.22);
    }
    if (screen & 4) {
      const double envelope = (0.7071 - std::sqrt(static_cast<double>(x))) / 0.7071;
      const double phase = static_cast<double>(v) * 3.0f * 6.28 / 0.25f + 1.57079635;
      v = static_cast<float>((0.125f - std::sin(phase) * 0.125f) * envelope);
    }
    double w = static_cast<double>(v) * 4.0f * 255.0f * 8.0f;
    if (w < 0) w = 0;
    float limited = static_cast<float>(w);
    if (limited > 2047.0f) limited = 2047.0f;
    table[i] = static_cast<std::int16_t>(limited);
  }
}

}  // namespace wj
