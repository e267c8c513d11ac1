/*
 * Keeps one generator state that seeding replaces and every draw, percent draws included,
 * advances.
 */
#include "field/random.h"

namespace wj {
namespace {
std::uint32_t next = 1;
}

void seed_random(std::uint16_t seed) { next = seed; }

int draw_random() {
  next = next * 1103515245u + 12345u;
  return static_cast<int>((next / 65536u) % 32768u);
}

int draw_percent() { return draw_random() % 100; }

}  // namespace wj
