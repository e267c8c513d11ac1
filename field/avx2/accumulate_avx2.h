#pragma once
// The accumulation's AVX2 path, for x86-64 processors that have the instructions: accumulate_blobs
// takes it once has_avx2() says yes. It gives exactly the accum buffer of the portable path. The
// stages of a pass are mapped at the top of accumulate_avx2.cpp.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define WJ_ACCUMULATE_AVX2 1

#include <cstdint>

#include "field/avx2/draw_table.h"
#include "field/avx2/profile_check.h"
#include "field/avx2/running_sums.h"
#include "field/falloff.h"

namespace wj {

// What the path works in: the per-blob values, the running sums and the last profile check. Only
// the profile check's verdict is taken from one pass to the next, and only while the table is the
// one it was reached on; everything else is written before it is read in every pass.
struct Avx2Scratch {
  DrawTable blobs;
  RunningSums sums;
  ProfileCheck profile;
};

// Adds the drawn blobs of a pass on `screen` into the cleared accum buffer.
void accumulate_avx2(int screen, std::int16_t frame, const FalloffTable& falloff, Avx2Scratch& scratch,
                     std::uint16_t* accum);

}  // namespace wj

#endif
