#include "field/accumulate.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstring>

#include "field/accumulate_paths.h"
#include "field/avx2/accumulate_avx2.h"
#include "field/avx2/profile_check.h"
#include "field/blob_draws.h"
#include "field/blobs.h"
#include "field/cpu_features.h"
#include "field/sizes.h"

namespace wj {

int drawn_blob_count(int screen) { return blob_count / ((screen & 4) + 1); }

namespace {

// The float sum and product of two floats, rounded once: the same value as working them out in double
// and rounding that to float, since a double carries more than twice a float's precision (so the
// second rounding never changes the first), but without the two conversions in the chain.
inline float add_floats(float a, float b) {
#if FLT_EVAL_METHOD == 0
  return a + b;
#else
  return static_cast<float>(static_cast<double>(a) + b);
#endif
}

inline float multiply_floats(float a, float b) {
#if FLT_EVAL_METHOD == 0
  return a * b;
#else
  return static_cast<float>(static_cast<double>(a) * b);
#endif
}

int clamp_to_grid(double value, int last) {
  int v = static_cast<int>(value);  // truncation toward zero
  if (v < 0) v = 0;
  if (v > last) v = last;
  return v;
}

void accumulate_portable(const BlobDraw* draws, int count, const FalloffTable& falloff, std::uint16_t* accum) {
  const FalloffEntries entries = copy_falloff_entries(falloff);
  for (int b = 0; b < count; ++b) draw_blob_portable(draws[b], entries, accum);
}

}  // namespace

// One blob, one cell at a time. dx restarts from the box's left edge on every row, so its running
// sum is the same on every row and its squares (exact in double precision) are worked out once. A
// cell's table position is never negative, so "J below 1000" is the same test as "the position
// below 1000"; capping the position at 1000, where the entry is 0, spares the test. Rows whose own
// dy2 * k already reaches 1000 are skipped: dx2 only adds to it.
void draw_blob_portable(const BlobDraw& b, const FalloffEntries& entries, std::uint16_t* accum) {
  std::array<double, field_width> dx2;
  float dx = b.dx_start;
  for (int c = 0; c < b.width; ++c) {
    dx = add_floats(dx, b.x_scale);
    dx2[static_cast<std::size_t>(c)] = static_cast<double>(dx) * dx;
  }
  float dy = b.dy_start;
  std::uint16_t* cells = accum + b.y0 * field_width + b.x0;
  for (int r = 0; r < b.rows; ++r, cells += field_width) {
    dy = add_floats(dy, b.y_scale);
    const float dy2 = multiply_floats(dy, dy);
    constexpr double edge = falloff_edge;
    if (static_cast<double>(dy2) * b.k >= edge) continue;
    for (int c = 0; c < b.width; ++c) {
      const double position = std::min((dx2[static_cast<std::size_t>(c)] + dy2) * b.k, edge);
      const auto j = static_cast<std::size_t>(position);
      cells[c] = static_cast<std::uint16_t>(cells[c] + ((entries[j] * b.strength) >> 7));
    }
  }
}

int prepare_blob_draws(int screen, std::int16_t frame, BlobDraw* draws) {
  int count = 0;
  const int drawn = drawn_blob_count(screen);
  for (int i = 1; i <= drawn; ++i) {
    const float radius = blobs.radius[i];
    const float x = blobs.x[i];
    const float y = blobs.y[i];
    const float x_scale = blobs.x_scale[i];
    const float y_scale = blobs.y_scale[i];

    const float rx = static_cast<float>(static_cast<double>(radius) * 0.7071 / x_scale);
    const float ry = static_cast<float>(static_cast<double>(radius) * 0.7071 / y_scale);
    const int strength = blob_strength(screen, i, frame);
    const float k = static_cast<float>(2000.0 / (static_cast<double>(radius) * radius));

    const int x0 = clamp_to_grid(static_cast<double>(x) - rx + 1, field_width - 1);
    const int x1 = clamp_to_grid(static_cast<double>(x) + rx, field_width - 1);
    const int y0 = clamp_to_grid(static_cast<double>(y) - ry + 1, field_height - 1);
    const int y1 = clamp_to_grid(static_cast<double>(y) + ry, field_height - 1);
    if (strength == 0) continue;

    const float dx_start = static_cast<float>((static_cast<double>(x0) - x - 1) * x_scale);
    const float dy_start = static_cast<float>((static_cast<double>(y0) - y - 1) * y_scale);
    draws[count++] = {x0, y0, y1 - y0 + 1, x1 - x0 + 1, dx_start, x_scale, dy_start, y_scale, k, strength};
  }
  return count;
}

void accumulate_blobs(std::uint16_t* accum, const FalloffTable& falloff, int screen, std::int16_t frame,
                      AccumulateScratch& scratch) {
  accumulate_blobs_by(AccumulatePath::fastest, accum, falloff, screen, frame, scratch);
}

void accumulate_blobs_by(AccumulatePath path, std::uint16_t* accum, const FalloffTable& falloff, int screen,
                         std::int16_t frame, AccumulateScratch& scratch) {
  std::memset(accum, 0, sizeof(std::uint16_t) * accum_cells);
#if defined(WJ_ACCUMULATE_AVX2)
  if (path == AccumulatePath::fastest && has_avx2()) {
    accumulate_avx2(screen, frame, falloff, scratch.fast, accum);
    return;
  }
#else
  (void)path;
  (void)scratch;
#endif
  std::array<BlobDraw, blob_count> draws;
  const int count = prepare_blob_draws(screen, frame, draws.data());
  accumulate_portable(draws.data(), count, falloff, accum);
}

bool is_plain_profile(const FalloffTable& falloff) {
#if defined(WJ_ACCUMULATE_AVX2)
  return has_avx2() && holds_plain_profile(falloff);
#else
  (void)falloff;
  return false;
#endif
}

}  // namespace wj
