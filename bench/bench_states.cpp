/*
 * Replays a run from the fixed seed and keeps copies of what its stages produce. Recorded blob
 * states are put back one at a time to accumulate buffers, and those buffers are presented in
 * order to give the pictures. The live blob table and the display are shared working storage, so
 * recording overwrites whatever they held.
 */
#include "bench_states.h"

#include <algorithm>
#include <memory>

#include "display/display.h"
#include "field/accumulate.h"
#include "field/falloff.h"
#include "field/random.h"
#include "output/palette.h"
#include "output/present.h"

namespace wj::bench {

void start_run() {
  seed_random(bench_seed);
  create_blobs();
}

std::vector<BlobSnapshot> record_blob_states(int screen, int passes) {
  start_run();
  std::vector<BlobSnapshot> states(static_cast<std::size_t>(passes));
  for (auto& s : states) {
    update_blobs(screen);
    std::copy_n(blobs.radius.begin(), blob_count + 1, s.radius.begin());
    std::copy_n(blobs.x.begin(), blob_count + 1, s.x.begin());
    std::copy_n(blobs.y.begin(), blob_count + 1, s.y.begin());
    std::copy_n(blobs.x_scale.begin(), blob_count + 1, s.x_scale.begin());
    std::copy_n(blobs.y_scale.begin(), blob_count + 1, s.y_scale.begin());
  }
  return states;
}

void restore_blob_state(const BlobSnapshot& s) {
  std::copy(s.radius.begin(), s.radius.end(), blobs.radius.begin());
  std::copy(s.x.begin(), s.x.end(), blobs.x.begin());
  std::copy(s.y.begin(), s.y.end(), blobs.y.begin());
  std::copy(s.x_scale.begin(), s.x_scale.end(), blobs.x_scale.begin());
  std::copy(s.y_scale.begin(), s.y_scale.end(), blobs.y_scale.begin());
}

std::vector<AccumBuffer> record_accum_buffers(int screen, int passes) {
  FalloffTable falloff;
  build_falloff_table(screen, falloff);
  const auto states = record_blob_states(screen, passes);
  std::vector<AccumBuffer> buffers(states.size());
  const auto scratch = std::make_unique<AccumulateScratch>();
  for (std::size_t p = 0; p < states.size(); ++p) {
    // Recording left the table at the run's last state, so each state goes back before its buffer
    // is accumulated. Frames count from 1, so states[0] goes with frame 1.
    restore_blob_state(states[p]);
    accumulate_blobs(buffers[p].data(), falloff, screen, static_cast<std::int16_t>(p + 1), *scratch);
  }
  return buffers;
}

std::vector<Picture> record_run_pictures(int passes) {
  set_graphics_mode();
  load_initial_palette();
  SaturationTable saturation;
  build_saturation_table(saturation);
  std::vector<Picture> pictures;
  for (const AccumBuffer& accum : record_accum_buffers(0, passes)) {
    present_frame(accum.data(), saturation);
    // Copied out at once, since the next present_frame draws over the same display memory.
    pictures.emplace_back(picture(), picture() + picture_size);
  }
  return pictures;
}

// The returned pictures are dropped; the 200th stays displayed.
void show_a_run_picture() { record_run_pictures(200); }

}  // namespace wj::bench
