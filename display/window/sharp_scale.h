#pragma once
// Sharp scaling of 32-bit pixels (0xAARRGGBB) to any size.
//
// The result is that of two steps: up by the smallest whole factors that cover the shown size,
// each pixel repeated (nearest), then linearly down to the shown size. Inside a source pixel the
// colour is flat; only where two source pixels meet does one output pixel mix them. Each axis is
// sampled on its own, and the mixing is done once per source row across and once per output row
// down, so a frame costs a few operations per output pixel.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/window/layout.h"

namespace wj {

class SharpScaler {
 public:
  // Works out the sampling for a source of the given size shown at the given size (both > 0).
  void configure(Size source, Size shown);
  Size source() const { return source_; }
  Size shown() const { return shown_; }

  // Scales source (source().height rows of source_pitch pixels) into out (shown().height rows of
  // out_pitch pixels). Every output pixel is written, opaque.
  void scale(const std::uint32_t* source, std::size_t source_pitch, std::uint32_t* out, std::size_t out_pitch);

 private:
  // An output pixel: source pixels first and second, mixed with weight/256 of second.
  struct Tap {
    int first, second;
    std::uint32_t weight;
  };
  static std::vector<Tap> sample_axis(int source_length, int shown_length);

  Size source_{}, shown_{};
  std::vector<Tap> columns_, rows_;
  std::vector<std::uint32_t> wide_rows_;  // each source row scaled across: source_.height x shown_.width
};

}  // namespace wj
