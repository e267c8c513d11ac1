#pragma once
// The field accumulation: clears the accum buffer and sums the drawn blobs into it.
//
// The accum buffer is field_width x field_height unsigned 16-bit cells, cell (x, y) at y * 158 + x.
// Screens with bit 4 draw blobs 1..14 only, the others all 70; bit 1 makes the strengths pulse
// with the frame counter. No cell can exceed 70 * 494 = 34580, so the sums never wrap.
#include <cstdint>

#include "field/avx2/accumulate_avx2.h"
#include "field/falloff.h"

namespace wj {

// What a pass works in besides the accum buffer, owned by the caller so that the accumulation keeps
// no state of its own and allocates nothing. Keep one for each thread that accumulates and pass the
// same one to every pass: it needs no initial contents, and it is large (about 230 KB on x86-64), so
// it belongs in long-lived storage rather than on the stack. What the fast path takes from one pass
// to the next, the verdict of its profile check, is taken again only for the same table.
struct AccumulateScratch {
#if defined(WJ_ACCUMULATE_AVX2)
  Avx2Scratch fast;
#endif
};

// Reads the blob table; writes every cell of accum.
void accumulate_blobs(std::uint16_t* accum, const FalloffTable& falloff, int screen, std::int16_t frame,
                      AccumulateScratch& scratch);

// The number of blobs drawn on a screen: 70, or 14 on screens 4..7.
int drawn_blob_count(int screen);

}  // namespace wj
