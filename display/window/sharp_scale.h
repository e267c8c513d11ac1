#pragma once
// Sharp scaling of a picture of palette indices to 32-bit pixels of any size, in one pass.
//
// The result is that of two steps: up by the smallest whole factors that cover the shown size,
// each pixel repeated (nearest), then linearly down to the shown size. Inside a source pixel the
// colour is flat; only where two source pixels meet does one output pixel mix them. Indices go
// through the colour table as they are read, so there is no 32-bit copy of the source. Each
// source row is scaled across once, into one of two rows kept here; each output row is then a copy
// of one of them, or the two mixed where two source rows meet. Mixing works byte by byte, so any
// 32-bit layout of whole-byte components is kept (an alpha byte of 255 stays 255).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/window/colour_table.h"
#include "display/window/layout.h"

namespace wj {

class SharpScaler {
 public:
  // Works out the sampling for a source of the given size shown at the given size (both > 0).
  void configure(Size source, Size shown);
  Size source() const { return source_; }
  Size shown() const { return shown_; }

  // Scales indices (source().height rows of index_pitch bytes) through colours into out
  // (shown().height rows of out_pitch pixels). Every output pixel is written.
  void scale(const std::uint8_t* indices, std::size_t index_pitch, const ColourTable& colours, std::uint32_t* out,
             std::size_t out_pitch);

 private:
  // Output pixels count .. count + n - 1 of an axis: source pixels first and second, mixed with
  // weight/256 of second (weight 0: first alone). Neighbouring pixels with the same sampling are one run.
  struct Run {
    int first, second;
    std::uint32_t weight;
    int count;
  };
  static std::vector<Run> sample_axis(int source_length, int shown_length);
  void scale_across(const std::uint8_t* indices, const ColourTable& colours, std::uint32_t* wide) const;
  // The wide row of source row `row`, scaled across if it is not one of the two kept; the kept row
  // `keep` is not replaced.
  const std::uint32_t* wide_row(int row, int keep, const std::uint8_t* indices, std::size_t index_pitch,
                                const ColourTable& colours);

  Size source_{}, shown_{};
  std::vector<Run> columns_, rows_;
  std::vector<std::uint32_t> wide_[2];  // two source rows scaled across, shown_.width each
  int wide_source_row_[2] = {-1, -1};
};

}  // namespace wj
