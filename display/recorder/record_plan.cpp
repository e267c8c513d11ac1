/*
 * Searches the scripted keys for a palette change.
 */
#include "display/recorder/record_plan.h"

#include <algorithm>

#include "display/display.h"

namespace wj::record {

bool palette_may_change(const RecordPlan& plan) {
  // Strictly before: the recorder ends the last pass without feeding its keys.
  return std::any_of(plan.keys.begin(), plan.keys.end(),
                     [&](const KeyPress& key) { return key.byte == palette_key && key.pass < plan.passes; });
}

}  // namespace wj::record
