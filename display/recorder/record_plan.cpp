#include "display/recorder/record_plan.h"

#include <algorithm>

namespace wj::record {

namespace {

constexpr std::uint8_t palette_key = 0x70;  // p: a random palette

}  // namespace

bool palette_may_change(const RecordPlan& plan) {
  return std::any_of(plan.keys.begin(), plan.keys.end(),
                     [&](const KeyPress& key) { return key.byte == palette_key && key.pass < plan.passes; });
}

}  // namespace wj::record
