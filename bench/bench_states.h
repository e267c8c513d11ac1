#pragma once
// Reproducible states for the benchmarks: the blob tables of a run from a fixed seed, the accum
// buffers they give and a picture of the run on the display, so that a fast form and its plain reference are timed on the same inputs.
#include <array>
#include <cstdint>
#include <vector>

#include "field/blobs.h"
#include "field/sizes.h"

namespace wj::bench {

inline constexpr std::uint16_t bench_seed = 1234;
inline constexpr int run_length = 512;  // passes after which a run starts again from the seed

// The blob fields the accumulation reads, for slots 0..blob_count.
struct BlobSnapshot {
  std::array<float, blob_count + 1> radius, x, y, x_scale, y_scale;
};

// Seeds the random draw and creates the blobs, as start-up does.
void start_run();

// The blob table after each of the first `passes` updates of a run on `screen`, from the seed.
std::vector<BlobSnapshot> record_blob_states(int screen, int passes);

// Puts a snapshot back into the blob table.
void restore_blob_state(const BlobSnapshot& snapshot);

using AccumBuffer = std::array<std::uint16_t, accum_cells>;

// The accum buffers of the first `passes` passes of a run on `screen`.
std::vector<AccumBuffer> record_accum_buffers(int screen, int passes);

using Picture = std::vector<std::uint8_t>;  // a picture's palette indices, row by row

// The pictures of the first `passes` passes of a run on screen 0, the one a run starts with, under
// the initial palette; the last stays on the display.
std::vector<Picture> record_run_pictures(int passes);

// Puts a picture from late in a run on screen 0 on the display, under the initial palette, as the
// devices' frame benchmarks read it.
void show_a_run_picture();

}  // namespace wj::bench
