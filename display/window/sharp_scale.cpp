/*
 * Scales a picture of palette indices to 32-bit pixels using sampling worked out beforehand.
 * configure turns each axis into runs of output pixels that share the same sources and weight;
 * scale then walks the row runs, and wide_row fetches the source rows they need, scaled across by
 * the column runs. configure has to come before scale, which writes nothing while there are no
 * runs. The two wide rows are working storage that scale overwrites, so one scaler cannot serve
 * two calls at once.
 */
#include "display/window/sharp_scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace wj {
namespace {

// a and b mixed byte by byte, weight/256 of b: bytes 0 and 2 in one step, bytes 1 and 3 in another.
inline std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
  // The weights add up to 256, so a byte's sum is at most 255 * 256 = 65280. That fits in 16 bits,
  // and no byte carries into its neighbour.
  const std::uint32_t keep = 256 - weight;
  const std::uint32_t even = ((a & 0x00FF00FF) * keep + (b & 0x00FF00FF) * weight) >> 8 & 0x00FF00FF;
  // Shifted down before multiplying to leave room for the products, whose high bytes then already
  // lie at bytes 1 and 3.
  const std::uint32_t odd = ((a >> 8 & 0x00FF00FF) * keep + (b >> 8 & 0x00FF00FF) * weight) & 0xFF00FF00;
  return even | odd;
}

// Two rows mixed byte by byte, weight/256 of second: the same sums as mix(), in a form that
// vectorises, for the rows where two source rows meet.
void mix_rows(const std::uint32_t* first, const std::uint32_t* second, std::uint32_t weight, std::uint32_t* out,
              std::size_t width) {
  const auto* a = reinterpret_cast<const std::uint8_t*>(first);
  const auto* b = reinterpret_cast<const std::uint8_t*>(second);
  // out must not overlap either source row; __restrict promises that to the compiler.
  auto* __restrict o = reinterpret_cast<std::uint8_t*>(out);
  const std::uint32_t keep = 256 - weight;
  for (std::size_t i = 0; i < width * 4; ++i) o[i] = static_cast<std::uint8_t>((a[i] * keep + b[i] * weight) >> 8);
}

}  // namespace

// For 2 source pixels shown as 3, factor is 2 and between is 4. The output centres fall at 0.17,
// 1.5 and 2.83, which gives source 0 alone, 0 and 1 mixed with weight 128, then 1 alone.
std::vector<SharpScaler::Run> SharpScaler::sample_axis(int source_length, int shown_length) {
  // Division rounded up, so between is never smaller than shown_length and the second step never
  // enlarges.
  const int factor = std::max(1, (shown_length + source_length - 1) / source_length);
  const int between = source_length * factor;  // the size after the nearest step
  std::vector<Run> runs;
  for (int x = 0; x < shown_length; ++x) {
    // Centre of output pixel x on the in-between grid, as linear sampling places it.
    const double u = std::clamp((x + 0.5) * between / shown_length - 0.5, 0.0, between - 1.0);
    const int left = static_cast<int>(u);
    const int right = std::min(left + 1, between - 1);
    const auto weight = static_cast<std::uint32_t>(std::lround((u - left) * 256));
    Run tap{left / factor, right / factor, weight, 1};
    if (tap.first == tap.second) tap.weight = 0;
    // Rounding can reach a full 256, which means second alone.
    if (tap.weight == 256) tap = {tap.second, tap.second, 0, 1};
    // With weight 0 second has no effect; making it equal to first lets such pixels join the
    // neighbouring run.
    if (tap.weight == 0) tap.second = tap.first;
    Run* last = runs.empty() ? nullptr : &runs.back();
    if (last && last->first == tap.first && last->second == tap.second && last->weight == tap.weight) {
      ++last->count;
    } else {
      runs.push_back(tap);
    }
  }
  return runs;
}

void SharpScaler::configure(Size source, Size shown) {
  // Unchanged sizes keep the runs and buffers, so calling this for every frame is cheap.
  if (source == source_ && shown == shown_) return;
  source_ = source;
  shown_ = shown;
  columns_ = sample_axis(source.width, shown.width);
  rows_ = sample_axis(source.height, shown.height);
  for (std::vector<std::uint32_t>& wide : wide_) wide.assign(static_cast<std::size_t>(shown.width), 0);
}

void SharpScaler::scale_across(const std::uint8_t* indices, const ColourTable& colours, std::uint32_t* wide) const {
  for (const Run& run : columns_) {
    const std::uint32_t a = colours[indices[run.first]];
    // Colours are mixed, not indices, as neighbouring indices need not have related colours.
    const std::uint32_t value = run.weight == 0 ? a : mix(a, colours[indices[run.second]], run.weight);
    wide = std::fill_n(wide, run.count, value);
  }
}

const std::uint32_t* SharpScaler::wide_row(int row, int keep, const std::uint8_t* indices, std::size_t index_pitch,
                                           const ColourTable& colours) {
  for (int slot = 0; slot < 2; ++slot) {
    if (wide_source_row_[slot] == row) return wide_[slot].data();
  }
  // Replaces the slot that does not hold keep. With keep 1 in slot 0, row 2 goes to slot 1, and a
  // pointer to row 1 stays good.
  const int slot = wide_source_row_[0] == keep ? 1 : 0;
  scale_across(indices + static_cast<std::size_t>(row) * index_pitch, colours, wide_[slot].data());
  wide_source_row_[slot] = row;
  return wide_[slot].data();
}

void SharpScaler::scale(const std::uint8_t* indices, std::size_t index_pitch, const ColourTable& colours,
                        std::uint32_t* out, std::size_t out_pitch) {
  wide_source_row_[0] = wide_source_row_[1] = -1;  // the indices or colours may be new
  const auto width = static_cast<std::size_t>(shown_.width);
  std::uint32_t* row = out;
  for (const Run& run : rows_) {
    const std::uint32_t* first = wide_row(run.first, -1, indices, index_pitch, colours);
    if (run.weight == 0) {
      for (int i = 0; i < run.count; ++i, row += out_pitch) std::memcpy(row, first, width * sizeof(std::uint32_t));
      continue;
    }
    // Passing run.first as keep protects the row that first points to. The second row stays in its
    // slot, so the next run usually finds it there without scaling it again.
    const std::uint32_t* second = wide_row(run.second, run.first, indices, index_pitch, colours);
    for (int i = 0; i < run.count; ++i, row += out_pitch) mix_rows(first, second, run.weight, row, width);
  }
}

}  // namespace wj
