#pragma once
// Sharp scaling of a picture of palette indices to 32-bit pixels of any size, in one pass.
//
// The result is that of two steps: up by the smallest whole factors that cover the shown size,
// each pixel repeated (nearest), then linearly down to the shown size. Inside a source pixel the
// colour is flat; only where two source pixels meet does one output pixel mix them. Indices go
// through the colour table as they are read, so there is no 32-bit copy of the source. Each
// source row is scaled across once, into one of two rows kept here; each output row is then a copy
// of one of them, or the two mixed where two source rows meet. Mixing works byte by byte, so any
// 32-bit layout of whole-byte components is kept (an alpha byte of 255 stays 255). Frame after
// frame into the same pixels, only the blocks whose colours change need writing again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/desktop/changed_blocks.h"
#include "display/desktop/colour_table.h"
#include "display/desktop/layout.h"
#include "display/desktop/written_area.h"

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
  // The same into the out of the last scale_changes since configure or forget_written, which
  // still holds what that wrote: only the blocks (changed_blocks.h) of a row whose colours
  // change are written (the first time, all). Most of a frame's pixels are those of the frame
  // before, and memory is the cost of a large window, so this writes a fraction of the bytes.
  void scale_changes(const std::uint8_t* indices, std::size_t index_pitch, const ColourTable& colours,
                     std::uint32_t* out, std::size_t out_pitch);
  // Tells the scaler that the out of scale_changes no longer holds what it wrote.
  void forget_written() { last_frame_known_ = false; }
  // What the last scale or scale_changes wrote, as rectangles of out (written_area.h).
  const std::vector<Rect>& written() const { return written_.rects(); }

 private:
  // `count` neighbouring output pixels of an axis that sample alike: source pixels first and
  // second, mixed with weight/256 of second (weight 0: first alone).
  struct Run {
    int first, second;
    std::uint32_t weight;
    int count;
  };
  static std::vector<Run> sample_axis(int source_length, int shown_length);
  static constexpr int store_block = 16;  // the most pixels a run stores at once; the wide rows have this many spare

  // Across, in the shape every size above the source's has: each source pixel s is a flat run of
  // its colour, then at most one pixel mixing it with s + 1. A row is then a pass that works out
  // the seams' mixes for the whole row at once and a pass that lays out runs and mixes.
  struct Seams {
    std::vector<std::uint16_t> flat;    // per source pixel: output pixels of its colour alone
    std::vector<std::uint8_t> mixed;    // per source pixel: 1 when a mixed pixel follows its run
    std::vector<std::uint16_t> start, mix_at;  // per source pixel: where its run and its mix go
    std::vector<std::uint16_t> keep, take;  // per byte of a source row: its seam's weights, keep + take = 256
    bool any_mixed = false;
    int block = 0;  // 4, 8 or 16: the longest run fits in a block of that many pixels; 0: longer
  };
  static bool seams_from_runs(const std::vector<Run>& runs, int source_length, Seams& seams);

  void scale_across(const std::uint8_t* indices, const ColourTable& colours, std::uint32_t* wide);
  void scale_across_runs(const std::uint8_t* indices, const ColourTable& colours, std::uint32_t* wide) const;
  void scale_across_seams(const std::uint8_t* indices, const ColourTable& colours, std::uint32_t* wide);
  // The wide row of source row `row`, scaled across if it is not one of the two kept; the kept row
  // `keep` is not replaced.
  const std::uint32_t* wide_row(int row, int keep, const std::uint8_t* indices, std::size_t index_pitch,
                                const ColourTable& colours);
  // What a frame writes: every pixel, every pixel with the frame noted for the next to be
  // written as changes, or only the changes.
  enum class Written : std::uint8_t { all, all_and_noted, changes };
  void scale_rows(const std::uint8_t* indices, std::size_t index_pitch, const ColourTable& colours,
                  std::uint32_t* out, std::size_t out_pitch, Written written);

  Size source_{}, shown_{};
  std::vector<Run> columns_, rows_;
  bool use_seams_ = false;
  Seams seams_;
  std::vector<std::uint32_t> row_colours_, seam_mixes_;  // one source row's colours and its seams' mixes
  std::vector<std::uint32_t> wide_[2];  // two source rows scaled across, shown_.width (+ store_block) each
  int wide_source_row_[2] = {-1, -1};
  ChangedBlocks changes_;
  bool last_frame_known_ = false;  // the out of scale_changes holds the last frame noted
  WrittenArea written_;
  std::vector<std::uint64_t> both_changed_;  // the blocks of either of two rows mixed
};

}  // namespace wj
