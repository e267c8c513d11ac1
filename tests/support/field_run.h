#pragma once
// A run of the blob field without the main routine, for tests that need a run's pictures pass by
// pass: set up as the program sets up (graphics mode, seed, blobs, the initial palette, the
// screen's falloff), then each draw_next_pass moves the blobs, sums them and presents the picture.
#include <cstdint>
#include <memory>
#include <vector>

#include "display/display.h"
#include "field/accumulate.h"
#include "field/blobs.h"
#include "field/falloff.h"
#include "field/random.h"
#include "field/sizes.h"
#include "output/palette.h"
#include "output/present.h"

namespace wj::test {

class FieldRun {
 public:
  FieldRun(std::uint16_t seed, int screen) : screen_(screen) {
    set_graphics_mode();
    seed_random(seed);
    create_blobs();
    load_initial_palette();
    build_falloff_table(screen_, falloff_);
    build_saturation_table(saturation_);
  }

  void draw_next_pass() {
    pass_ = static_cast<std::int16_t>(pass_ + 1);
    update_blobs(screen_);
    accumulate_blobs(accum_.data(), falloff_, screen_, pass_, *scratch_);
    present_frame(accum_.data(), saturation_);
  }

  int pass() const { return pass_; }  // the last pass drawn, 0 before the first

 private:
  int screen_;
  std::int16_t pass_ = 0;
  FalloffTable falloff_;
  SaturationTable saturation_;
  std::vector<std::uint16_t> accum_ = std::vector<std::uint16_t>(accum_cells);
  std::unique_ptr<AccumulateScratch> scratch_ = std::make_unique<AccumulateScratch>();
};

}  // namespace wj::test
