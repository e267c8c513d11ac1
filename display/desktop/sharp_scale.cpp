#include "display/desktop/sharp_scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>


namespace wj {
namespace {

// a and b mixed byte by byte, weight/256 of b: bytes 0 and 2 in one step, bytes 1 and 3 in another.
inline std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
  const std::uint32_t keep = 256 - weight;
  const std::uint32_t even = ((a & 0x00FF00FF) * keep + (b & 0x00FF00FF) * weight) >> 8 & 0x00FF00FF;
  const std::uint32_t odd = ((a >> 8 & 0x00FF00FF) * keep + (b >> 8 & 0x00FF00FF) * weight) & 0xFF00FF00;
  return even | odd;
}

// The hot loops below are built twice, for AVX2 and for any x86-64, and the one the machine runs
// is picked when the program loads.
#if defined(__x86_64__) && defined(__GNUC__)
#define WJ_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define WJ_VECTOR_CLONES
#endif

// a and b mixed byte by byte with the weights of each byte, keep + take = 256: the same sums as
// mix(), in a form that vectorises. A byte's sum is below 65536, so it is worked out in 16 bits,
// twice the lanes of 32.
WJ_VECTOR_CLONES void mix_bytes(const std::uint8_t* a, const std::uint8_t* b, const std::uint16_t* keep,
                                const std::uint16_t* take, std::uint8_t* __restrict out, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) {
    out[i] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(a[i] * keep[i] + b[i] * take[i]) >> 8);
  }
}

// Two rows mixed, weight/256 of second (1..255), for the rows where two source rows meet.
WJ_VECTOR_CLONES void mix_rows(const std::uint32_t* first, const std::uint32_t* second, std::uint32_t weight,
                               std::uint32_t* out, std::size_t width) {
  const auto* a = reinterpret_cast<const std::uint8_t*>(first);
  const auto* b = reinterpret_cast<const std::uint8_t*>(second);
  auto* __restrict o = reinterpret_cast<std::uint8_t*>(out);
  const auto keep = static_cast<std::uint16_t>(256 - weight), take = static_cast<std::uint16_t>(weight);
  for (std::size_t i = 0; i < width * 4; ++i) {
    o[i] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(a[i] * keep + b[i] * take) >> 8);
  }
}

// Source pixel s's colour laid out from start[s], then its seam's mix at mix_at[s], which the next
// run overwrites where the seam has no mixed pixel. Each run stores one block of Block pixels
// (its length is at most Block) and the next run overwrites what lies past its own: no loop over
// a run's length, and no store's place waits on the one before.
template <int Block>
WJ_VECTOR_CLONES void lay_out_seams(const std::uint32_t* colours, const std::uint32_t* mixes,
                                    const std::uint16_t* start, const std::uint16_t* mix_at, std::size_t length,
                                    std::uint32_t* wide) {
  for (std::size_t s = 0; s < length; ++s) {
    const std::uint32_t value = colours[s];
    std::uint32_t* run = wide + start[s];
    for (int j = 0; j < Block; ++j) run[j] = value;
    wide[mix_at[s]] = mixes[s];
  }
}

// Whole multiples across: no seam mixes, so each run's colour comes straight from the table.
template <int Block>
WJ_VECTOR_CLONES void lay_out_flat_runs(const std::uint8_t* indices, const ColourTable& colours,
                                        const std::uint16_t* start, std::size_t length, std::uint32_t* wide) {
  for (std::size_t s = 0; s < length; ++s) {
    const std::uint32_t value = colours[indices[s]];
    std::uint32_t* run = wide + start[s];
    for (int j = 0; j < Block; ++j) run[j] = value;
  }
}

// The same for runs of any length.
void lay_out_long_seams(const std::uint32_t* colours, const std::uint32_t* mixes, const std::uint16_t* start,
                        const std::uint16_t* mix_at, std::size_t length, std::uint32_t* wide) {
  for (std::size_t s = 0; s < length; ++s) {
    std::fill(wide + start[s], wide + mix_at[s], colours[s]);
    wide[mix_at[s]] = mixes[s];
  }
}

}  // namespace

std::vector<SharpScaler::Run> SharpScaler::sample_axis(int source_length, int shown_length) {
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
    if (tap.weight == 256) tap = {tap.second, tap.second, 0, 1};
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
  if (source == source_ && shown == shown_) return;
  source_ = source;
  shown_ = shown;
  columns_ = sample_axis(source.width, shown.width);
  rows_ = sample_axis(source.height, shown.height);
  for (std::vector<std::uint32_t>& wide : wide_) wide.assign(static_cast<std::size_t>(shown.width + store_block), 0);
  use_seams_ = seams_from_runs(columns_, source.width, seams_);
  row_colours_.assign(static_cast<std::size_t>(source.width) + 1, 0);
  seam_mixes_.assign(static_cast<std::size_t>(source.width), 0);
  // The source pixels whose colour shows in each block of an output row.
  const auto block = static_cast<std::size_t>(ChangedBlocks::block_pixels);
  std::vector<ChangedBlocks::Reach> reach((static_cast<std::size_t>(shown.width) + block - 1) / block,
                                          {static_cast<std::size_t>(source.width), 0});
  std::size_t x = 0;
  for (const Run& run : columns_) {
    for (std::size_t b = x / block; b <= (x + static_cast<std::size_t>(run.count) - 1) / block; ++b) {
      reach[b].first = std::min(reach[b].first, static_cast<std::size_t>(run.first));
      reach[b].last = std::max(reach[b].last, static_cast<std::size_t>(run.second));
    }
    x += static_cast<std::size_t>(run.count);
  }
  changes_.configure(source.width, source.height, std::move(reach));
  both_changed_.assign(changes_.words(), 0);
  last_frame_known_ = false;
}

bool SharpScaler::seams_from_runs(const std::vector<Run>& runs, int source_length, Seams& seams) {
  const auto length = static_cast<std::size_t>(source_length);
  seams.flat.assign(length, 0);
  seams.mixed.assign(length, 0);
  seams.keep.assign(length * 4, 256);
  seams.take.assign(length * 4, 0);
  seams.any_mixed = false;
  seams.block = 0;
  int at = 0;              // the source pixel being laid out
  bool at_mixed = false;   // its mixed pixel is laid out: only s + 1 may follow
  for (const Run& run : runs) {
    if (run.first < at || (run.first == at && at_mixed)) return false;
    if (run.first > at) at_mixed = false;
    at = run.first;
    const auto s = static_cast<std::size_t>(at);
    if (run.weight == 0) {
      seams.flat[s] = static_cast<std::uint16_t>(seams.flat[s] + run.count);
      continue;
    }
    if (run.second != run.first + 1 || run.count != 1) return false;
    at_mixed = true;
    seams.mixed[s] = 1;
    seams.any_mixed = true;
    for (std::size_t byte = s * 4; byte < s * 4 + 4; ++byte) {
      seams.keep[byte] = static_cast<std::uint16_t>(256 - run.weight);
      seams.take[byte] = static_cast<std::uint16_t>(run.weight);
    }
  }
  seams.start.assign(length, 0);
  seams.mix_at.assign(length, 0);
  std::uint16_t x = 0;
  for (std::size_t s = 0; s < length; ++s) {
    seams.start[s] = x;
    seams.mix_at[s] = static_cast<std::uint16_t>(x + seams.flat[s]);
    x = static_cast<std::uint16_t>(seams.mix_at[s] + seams.mixed[s]);
  }
  const int longest = *std::max_element(seams.flat.begin(), seams.flat.end());
  seams.block = longest <= 4 ? 4 : longest <= 8 ? 8 : longest <= 16 ? 16 : 0;
  return true;
}

void SharpScaler::scale_across(const std::uint8_t* indices, const ColourTable& colours, std::uint32_t* wide) {
  if (use_seams_) {
    scale_across_seams(indices, colours, wide);
  } else {
    scale_across_runs(indices, colours, wide);
  }
}

// Any shape: every run is one value, laid out pixel by pixel.
void SharpScaler::scale_across_runs(const std::uint8_t* indices, const ColourTable& colours,
                                    std::uint32_t* wide) const {
  for (const Run& run : columns_) {
    const std::uint32_t a = colours[indices[run.first]];
    const std::uint32_t value = run.weight == 0 ? a : mix(a, colours[indices[run.second]], run.weight);
    wide = std::fill_n(wide, run.count, value);
  }
}

// The row's colours, every seam's mix at once (a seam without a mixed pixel has weight 0), then
// the runs and mixes laid out.
void SharpScaler::scale_across_seams(const std::uint8_t* indices, const ColourTable& colours, std::uint32_t* wide) {
  const auto length = static_cast<std::size_t>(source_.width);
  const std::uint16_t* start = seams_.start.data();
  if (!seams_.any_mixed) {
    switch (seams_.block) {
      case 4: return lay_out_flat_runs<4>(indices, colours, start, length, wide);
      case 8: return lay_out_flat_runs<8>(indices, colours, start, length, wide);
      case 16: return lay_out_flat_runs<16>(indices, colours, start, length, wide);
      default: break;  // the general way below, with no mix to lay out
    }
  }
  std::uint32_t* row = row_colours_.data();
  for (std::size_t s = 0; s < length; ++s) row[s] = colours[indices[s]];
  row[length] = row[length - 1];
  if (seams_.any_mixed) {
    mix_bytes(reinterpret_cast<const std::uint8_t*>(row), reinterpret_cast<const std::uint8_t*>(row + 1),
              seams_.keep.data(), seams_.take.data(), reinterpret_cast<std::uint8_t*>(seam_mixes_.data()), length * 4);
  }
  const std::uint32_t* mixes = seams_.any_mixed ? seam_mixes_.data() : row + 1;  // no mix: the next run's colour
  const std::uint16_t* mix_at = seams_.mix_at.data();
  switch (seams_.block) {
    case 4: lay_out_seams<4>(row, mixes, start, mix_at, length, wide); break;
    case 8: lay_out_seams<8>(row, mixes, start, mix_at, length, wide); break;
    case 16: lay_out_seams<16>(row, mixes, start, mix_at, length, wide); break;
    default: lay_out_long_seams(row, mixes, start, mix_at, length, wide); break;
  }
}

const std::uint32_t* SharpScaler::wide_row(int row, int keep, const std::uint8_t* indices, std::size_t index_pitch,
                                           const ColourTable& colours) {
  for (int slot = 0; slot < 2; ++slot) {
    if (wide_source_row_[slot] == row) return wide_[slot].data();
  }
  const int slot = wide_source_row_[0] == keep ? 1 : 0;
  scale_across(indices + static_cast<std::size_t>(row) * index_pitch, colours, wide_[slot].data());
  wide_source_row_[slot] = row;
  return wide_[slot].data();
}

void SharpScaler::scale(const std::uint8_t* indices, std::size_t index_pitch, const ColourTable& colours,
                        std::uint32_t* out, std::size_t out_pitch) {
  last_frame_known_ = false;
  scale_rows(indices, index_pitch, colours, out, out_pitch, Written::all);
}

void SharpScaler::scale_changes(const std::uint8_t* indices, std::size_t index_pitch, const ColourTable& colours,
                                std::uint32_t* out, std::size_t out_pitch) {
  const Written written = last_frame_known_ ? Written::changes : Written::all_and_noted;
  last_frame_known_ = true;
  scale_rows(indices, index_pitch, colours, out, out_pitch, written);
}

void SharpScaler::scale_rows(const std::uint8_t* indices, std::size_t index_pitch, const ColourTable& colours,
                             std::uint32_t* out, std::size_t out_pitch, Written written) {
  wide_source_row_[0] = wide_source_row_[1] = -1;  // the indices or colours may be new
  if (written != Written::all) changes_.note(indices, index_pitch, colours);
  const bool changes_only = written == Written::changes;
  const auto width = static_cast<std::size_t>(shown_.width);
  written_.start(shown_.width, ChangedBlocks::block_pixels);
  std::uint32_t* row = out;
  int y = 0;
  for (const Run& run : rows_) {
    const bool mixed = run.weight != 0;
    if (changes_only && !changes_.row_changed(run.first) && !(mixed && changes_.row_changed(run.second))) {
      row += static_cast<std::size_t>(run.count) * out_pitch;
      y += run.count;
      continue;
    }
    const std::uint32_t* first = wide_row(run.first, -1, indices, index_pitch, colours);
    const std::uint32_t* second = mixed ? wide_row(run.second, run.first, indices, index_pitch, colours) : nullptr;
    const std::uint64_t* changed = changes_.row_mask(run.first);
    if (mixed && changes_only) {
      const std::uint64_t* second_changed = changes_.row_mask(run.second);
      for (std::size_t w = 0; w < both_changed_.size(); ++w) both_changed_[w] = changed[w] | second_changed[w];
      changed = both_changed_.data();
    }
    // Each output row of the run is the first row, or the two mixed; the run's other rows copy it.
    const auto write = [&](std::size_t x, std::size_t count) {
      if (!mixed) {
        for (int i = 0; i < run.count; ++i) std::memcpy(row + i * out_pitch + x, first + x, count * sizeof(std::uint32_t));
        return;
      }
      mix_rows(first + x, second + x, run.weight, row + x, count);
      for (int i = 1; i < run.count; ++i) std::memcpy(row + i * out_pitch + x, row + x, count * sizeof(std::uint32_t));
    };
    if (changes_only) {
      for_each_changed_stretch(changed, changes_.blocks(), width, write);
    } else {
      write(0, width);
    }
    written_.add_rows(y, run.count, changes_only ? changed : nullptr);
    row += static_cast<std::size_t>(run.count) * out_pitch;
    y += run.count;
  }
  written_.finish();
}

}  // namespace wj
