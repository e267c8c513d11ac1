/*
 * Compares each frame with a kept copy of the one before and records, per source row, a bit set of
 * the output blocks that differ. configure sizes every buffer and must run before note, which
 * works out the changed palette entries first because note_row chooses its method by them.
 * find_block then reads the finished masks to give the ends of each stretch.
 */
#include "display/desktop/changed_blocks.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace wj {
namespace {

constexpr std::size_t word_bits = 64;

// The bits of a word loaded from memory that hold its first `length` bytes (1..8).
std::uint64_t first_bytes(std::size_t length) {
  // A length of 8 would shift by 64 bits, which is undefined. Longer reaches also get a full word,
  // but note_row does not use it then.
  if (length >= sizeof(std::uint64_t)) return ~std::uint64_t{0};
  const std::uint64_t low = (std::uint64_t{1} << (8 * length)) - 1;
  // The first bytes in memory are the low bits on a little-endian machine and the high bits on a
  // big-endian one: a length of 3 gives 0xFFFFFF or the top 24 bits.
  return std::endian::native == std::endian::little ? low : ~(~std::uint64_t{0} >> (8 * length));
}

}  // namespace

void ChangedBlocks::configure(int source_width, int source_height, std::vector<Reach> block_reach) {
  source_width_ = source_width;
  block_reach_ = std::move(block_reach);
  // Rounded up to whole words: 120 blocks take 2.
  words_ = (block_reach_.size() + word_bits - 1) / word_bits;
  const auto width = static_cast<std::size_t>(source_width), height = static_cast<std::size_t>(source_height);
  // The spare word lets note_row load 8 bytes starting at the last source pixel without leaving
  // the row.
  row_stride_ = width + sizeof(std::uint64_t);
  last_indices_.assign(row_stride_ * height, 0);
  now_indices_.assign(row_stride_, 0);
  reach_words_.assign(block_reach_.size(), 0);
  short_reach_ = true;
  for (std::size_t b = 0; b < block_reach_.size(); ++b) {
    const std::size_t length = block_reach_[b].last - block_reach_[b].first + 1;
    short_reach_ = short_reach_ && length <= sizeof(std::uint64_t);
    reach_words_[b] = first_bytes(length);
  }
  entry_changed_.assign(last_colours_.size(), 0);
  pixel_changed_.assign(width, 0);
  changed_before_.assign(width + 1, 0);
  masks_.assign(height * words_, 0);
  row_changed_.assign(height, 0);
}

void ChangedBlocks::note(const std::uint8_t* indices, std::size_t index_pitch, const ColourTable& colours) {
  any_entry_changed_ = false;
  for (std::size_t i = 0; i < colours.size(); ++i) {
    entry_changed_[i] = colours[i] != last_colours_[i];
    any_entry_changed_ = any_entry_changed_ || entry_changed_[i];
  }
  // Replaced only after the comparison; entry_changed_ keeps the result for all the rows below.
  last_colours_ = colours;
  for (std::size_t r = 0; r < row_changed_.size(); ++r) row_changed_[r] = note_row(indices + r * index_pitch, r);
}

bool ChangedBlocks::note_row(const std::uint8_t* indices, std::size_t row) {
  const auto width = static_cast<std::size_t>(source_width_);
  std::uint8_t* last = last_indices_.data() + row * row_stride_;
  std::uint8_t* now = now_indices_.data();
  std::memcpy(now, indices, width);  // into a row with room for whole words at its end
  std::uint64_t* mask = masks_.data() + row * words_;
  std::fill_n(mask, words_, 0);
  const auto mark = [&](std::size_t b, bool changed) { mask[b / word_bits] |= std::uint64_t{changed} << (b % word_bits); };
  bool any = false;
  if (!any_entry_changed_ && short_reach_) {
    // Only indices can have changed, and each block's source pixels fit in a word: one compare.
    for (std::size_t b = 0; b < block_reach_.size(); ++b) {
      const std::size_t first = block_reach_[b].first;
      std::uint64_t was, is;
      std::memcpy(&was, last + first, sizeof was);
      std::memcpy(&is, now + first, sizeof is);
      // The load may take in pixels past the block's reach, so the mask drops their differences.
      const bool changed = ((was ^ is) & reach_words_[b]) != 0;
      mark(b, changed);
      any = any || changed;
    }
  } else {
    std::uint8_t* differs = pixel_changed_.data();
    for (std::size_t s = 0; s < width; ++s) {
      // Looking up the new index is enough: a pixel that kept its index shows that entry, and one
      // with another index counts as changed already.
      differs[s] = now[s] != last[s] || entry_changed_[now[s]];
    }
    // A block changed when a changed pixel lies between its first and last: counted, not searched.
    for (std::size_t s = 0; s < width; ++s) {
      changed_before_[s + 1] = static_cast<std::uint16_t>(changed_before_[s] + differs[s]);
    }
    for (std::size_t b = 0; b < block_reach_.size(); ++b) {
      // If only pixel 5 changed, the counts are 0 up to entry 5 and 1 from entry 6. A block
      // reaching pixels 3 to 5 compares 1 with 0 and is marked; one reaching 6 to 8 compares 1
      // with 1 and is not.
      mark(b, changed_before_[block_reach_[b].last + 1] != changed_before_[block_reach_[b].first]);
    }
    any = changed_before_[width] != 0;
  }
  std::memcpy(last, now, width);
  return any;
}

std::size_t find_block(const std::uint64_t* mask, std::size_t blocks, std::size_t from, bool set) {
  for (std::size_t w = from / word_bits; w * word_bits < blocks; ++w) {
    std::uint64_t bits = set ? mask[w] : ~mask[w];
    // Drops the blocks before from, in its own word only: from 70 clears the low 6 bits of word 1.
    if (w == from / word_bits) bits &= ~std::uint64_t{0} << (from % word_bits);
    if (bits != 0) return std::min(blocks, w * word_bits + static_cast<std::size_t>(std::countr_zero(bits)));
  }
  return blocks;
}

}  // namespace wj
