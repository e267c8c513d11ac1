#pragma once
// The accumulation's code paths, for the tests that hold each one against the plain form.
//
// accumulate_blobs takes the fastest path the processor supports; the portable path is the one
// used everywhere else. Both give exactly the same accum buffer.
#include <cstdint>

#include "field/accumulate.h"
#include "field/falloff.h"

namespace wj {

enum class AccumulatePath { fastest, portable };

void accumulate_blobs_by(AccumulatePath path, std::uint16_t* accum, const FalloffTable& falloff, int screen,
                         std::int16_t frame, AccumulateScratch& scratch);

// Whether the fast path works out this table's entries without reading it: true exactly when the
// table holds the plain profile and the processor has the fast path.
bool is_plain_profile(const FalloffTable& falloff);

}  // namespace wj
