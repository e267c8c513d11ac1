#pragma once
// The golden run: seed 1234 and a key script touching every screen and two palettes, with digests of
// the display at chosen key polls. Any change to the arithmetic of the field or the presentation
// changes these; every way of driving the main routine must give the same ones.
#include <cstdint>
#include <map>

#include "display/display.h"
#include "support/script_device.h"

namespace wj::test {

inline constexpr std::uint32_t golden_seed = 1234;

using Digests = std::map<long, std::uint64_t>;  // key poll -> digest of the display there

// A digest of what the display shows: picture and palette.
inline std::uint64_t digest_display() {
  std::uint64_t hash = 1469598103934665603u;
  auto add = [&](std::uint8_t byte) { hash = (hash ^ byte) * 1099511628211u; };
  for (int i = 0; i < picture_size; ++i) add(picture()[i]);
  for (const Colour& c : the_display.palette) {
    add(c.red);
    add(c.green);
    add(c.blue);
  }
  return hash;
}

// Gives the device the golden key script; its key polls note their digests in digests.
inline void script_golden_run(ScriptDevice& device, Digests& digests) {
  device.keys = {{150, {0x20}}, {300, {0x70, 0x20}}, {450, {0x20}}, {600, {0x20}}, {750, {0x20, 0x70}},
                 {900, {0x20}}, {1050, {0x20}}, {1200, {0x20}}};
  device.last_pass = 1400;
  device.on_poll = [&digests](long pass) {
    if (pass % 100 == 0 || pass == 1) digests[pass] = digest_display();
  };
}

// The digests the golden run must give.
inline Digests golden_digests() {
  return {
#include "shell/golden_digests.inc"
  };
}

}  // namespace wj::test
