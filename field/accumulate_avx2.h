#pragma once
// The accumulation's AVX2 path, for x86-64 processors that have the instructions (chosen at run
// time by accumulate_blobs).
#include <cstdint>

#include "field/blob_draws.h"
#include "field/falloff.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define WJ_ACCUMULATE_AVX2 1

namespace wj {

bool has_avx2();

// The blobs are taken eight at a time: draws hold avx2_draw_slots entries, those past `count`
// zero-initialised.
inline constexpr int avx2_draw_slots = 72;

// prepare_blob_draws, four blobs at a time.
int prepare_blob_draws_avx2(int screen, std::int16_t frame, BlobDraw* draws);

// Adds draws[0 .. count - 1] into the cleared accum buffer.
void accumulate_avx2(const BlobDraw* draws, int count, const FalloffTable& falloff, std::uint16_t* accum);

// Whether the table holds the plain profile exactly, which this path works out per cell without a
// lookup.
bool is_plain_profile_avx2(const FalloffTable& falloff);

}  // namespace wj

#endif
