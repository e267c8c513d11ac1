#pragma once
// The falloff table: a blob's intensity by the squared, scaled distance of a cell from its centre.
//
// Entry i stands for the table position i * 0.0005, that is (dx*dx + dy*dy) / radius^2.
// The accumulation reads entries 0..999; 1000..1049 are built the same way but never read.
// Screen bit 2 selects the hollow profile, bit 4 the ripple; bit 1 leaves the table alone.
#include <array>
#include <cstdint>

namespace wj {

inline constexpr int falloff_entries = 1050;
using FalloffTable = std::array<std::int16_t, falloff_entries>;  // every entry 0..2047

// Overwrites all 1050 entries with the profile of screen (0..7).
void build_falloff_table(int screen, FalloffTable& table);

}  // namespace wj
