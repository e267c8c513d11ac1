#pragma once
// Which parts of a scaled picture change from one frame to the next, so that only those are
// written again.
//
// The output row is cut into blocks of `block_pixels` pixels (a cache line of 32-bit pixels).
// For each source row, a frame's noting marks the blocks reached by a source pixel whose index
// changed since the frame noted before, or whose palette entry's colour did (the frame noted first
// after configure is written whole, whatever its marks say). Masks are bit sets, one bit a block, so that an output row's
// stretches of changed blocks are found a word at a time.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/desktop/colour_table.h"

namespace wj {

class ChangedBlocks {
 public:
  static constexpr int block_pixels = 16;

  // What reaches what: for each block of an output row, the first and last source pixel of a row
  // whose colour shows in it (from the scaler's sampling across).
  struct Reach {
    std::size_t first, last;
  };
  void configure(int source_width, int source_height, std::vector<Reach> block_reach);
  std::size_t blocks() const { return block_reach_.size(); }
  std::size_t words() const { return words_; }

  // Compares indices (source rows of index_pitch bytes) and colours with the frame noted before.
  void note(const std::uint8_t* indices, std::size_t index_pitch, const ColourTable& colours);

  bool row_changed(int row) const { return row_changed_[static_cast<std::size_t>(row)] != 0; }
  const std::uint64_t* row_mask(int row) const { return masks_.data() + static_cast<std::size_t>(row) * words_; }

 private:
  bool note_row(const std::uint8_t* indices, std::size_t row);

  int source_width_ = 0;
  std::size_t words_ = 0;
  std::vector<Reach> block_reach_;
  std::size_t row_stride_ = 0;  // of the rows of indices kept: a word's room past their end
  std::vector<std::uint8_t> last_indices_, now_indices_;
  std::vector<std::uint64_t> reach_words_;  // per block: the bytes of a word its source pixels take
  bool short_reach_ = false;  // every block's source pixels fit in a word
  ColourTable last_colours_{};
  std::vector<std::uint8_t> entry_changed_;
  bool any_entry_changed_ = false;
  std::vector<std::uint8_t> pixel_changed_;  // of the row being noted
  std::vector<std::uint16_t> changed_before_;  // of the row being noted: changed pixels left of each
  std::vector<std::uint64_t> masks_;
  std::vector<std::uint8_t> row_changed_;
};

// Calls write(first, count), in pixels of a row width wide, for each stretch of neighbouring
// blocks set in mask.
template <typename Write>
void for_each_changed_stretch(const std::uint64_t* mask, std::size_t blocks, std::size_t width, Write write);

// The first block at or after from whose bit is set (set) or clear (!set); blocks when none.
std::size_t find_block(const std::uint64_t* mask, std::size_t blocks, std::size_t from, bool set);

template <typename Write>
void for_each_changed_stretch(const std::uint64_t* mask, std::size_t blocks, std::size_t width, Write write) {
  constexpr auto block = static_cast<std::size_t>(ChangedBlocks::block_pixels);
  for (std::size_t b = find_block(mask, blocks, 0, true); b < blocks;) {
    const std::size_t end = find_block(mask, blocks, b, false);
    const std::size_t first = b * block;
    write(first, (end * block < width ? end * block : width) - first);
    b = find_block(mask, blocks, end, true);
  }
}

}  // namespace wj
