#pragma once
// The one pseudo-random generator of the program, shared by the blobs and the random palette.
// It is the portable generator of the C standard's example, so a seed gives the same run everywhere.
#include <cstdint>

namespace wj {

void seed_random(std::uint16_t seed);  // next = seed
int draw_random();                     // next value, 0..32767
int draw_percent();                    // draw_random() % 100, 0..99

}  // namespace wj
