#pragma once
// The one pseudo-random generator of the program, shared by the blobs and the random palette.
// A linear congruential generator on 32 bits, next = next * 1103515245 + 12345 (mod 2^32), of which
// each draw takes (next / 65536) % 32768; so a seed gives the same run everywhere.
#include <cstdint>

namespace wj {

void seed_random(std::uint16_t seed);  // next = seed
int draw_random();                     // next value, 0..32767
int draw_percent();                    // draw_random() % 100, 0..99

}  // namespace wj
