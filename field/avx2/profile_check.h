#pragma once
// Stage 2 of the fast accumulation (the map is in accumulate_avx2.cpp): whether the falloff table
// holds the plain profile exactly, entry by entry, so that the row kernels may work its entries out
// per cell (plain_profile.h) without reading the table. Only the tables of screens 0 and 1 do; a
// table that differs from it in a single read entry is read instead. Both routines need AVX2.
#include "field/falloff.h"

namespace wj {

// A verdict and the table it was reached on. The falloff table changes only with the screen, so
// most passes find it unchanged and take the verdict again.
struct ProfileCheck {
  FalloffTable checked{};  // entries 0..999 are the ones compared
  bool known = false;
  bool plain = false;
};

// Compares entries 0..999 with the plain profile.
bool holds_plain_profile(const FalloffTable& falloff);

// The same verdict, taken from `last` when entries 0..999 are those it was reached on; otherwise
// worked out again and kept in `last`.
bool check_plain_profile(const FalloffTable& falloff, ProfileCheck& last);

}  // namespace wj
