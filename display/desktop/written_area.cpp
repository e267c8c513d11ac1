/*
 * Gathers the written rows of a frame into bands and turns each band's block mask into rectangles.
 * start() sizes the mask, add_rows() merges runs into the open band, and end_band() converts it
 * once a run no longer belongs to it. finish() closes the last band and may trade the list for its
 * bounding box, so rects() is complete only after it.
 */
#include "display/desktop/written_area.h"

#include <algorithm>

#include "display/desktop/changed_blocks.h"

namespace wj {
namespace {

constexpr std::size_t word_bits = 64;

}  // namespace

void WrittenArea::start(int width, int block_pixels) {
  width_ = width;
  block_pixels_ = block_pixels;
  // Rounded up so that a partial last block counts: 100 pixels in blocks of 16 make 7 blocks, the
  // last 4 pixels wide.
  blocks_ = (static_cast<std::size_t>(width) + static_cast<std::size_t>(block_pixels) - 1) /
            static_cast<std::size_t>(block_pixels);
  band_mask_.assign((blocks_ + word_bits - 1) / word_bits, 0);
  band_top_ = band_end_ = 0;
  rects_.clear();
  above_first_ = 0;
}

void WrittenArea::add_rows(int y, int count, const std::uint64_t* mask) {
  // Tested before the run is added, so a run is never split and a band may pass band_rows: 20 rows
  // and then 10 make one band of 30. A gap in y also closes the band, as its rectangles must be
  // unbroken downwards.
  if (band_end_ != band_top_ && (y != band_end_ || band_end_ - band_top_ >= band_rows)) end_band();
  if (band_end_ == band_top_) band_top_ = band_end_ = y;
  for (std::size_t w = 0; w < band_mask_.size(); ++w) {
    const std::size_t left = blocks_ - w * word_bits;
    // Bits past the last block stay clear: with 70 blocks the second word has 6 left and keeps
    // 0x3F. A full word is handled apart because shifting a 64-bit value by 64 is undefined.
    const std::uint64_t all = left >= word_bits ? ~std::uint64_t{0} : (std::uint64_t{1} << left) - 1;
    band_mask_[w] |= mask ? mask[w] & all : all;
  }
  band_end_ = y + count;
}

void WrittenArea::finish() {
  end_band();
  if (rects_.size() < 2) return;
  Rect box = rects_.front();
  double area = 0;
  for (const Rect& r : rects_) {
    const int right = std::max(box.x + box.width, r.x + r.width), bottom = std::max(box.y + box.height, r.y + r.height);
    box.x = std::min(box.x, r.x);
    box.y = std::min(box.y, r.y);
    box.width = right - box.x;
    box.height = bottom - box.y;
    area += static_cast<double>(r.width) * r.height;
  }
  // With worth_splitting at 0.4, rectangles filling more than 60% of the box give way to it: 4800
  // pixels in a box of 6000 do, 3000 do not.
  if (area > (1 - worth_splitting) * box.width * box.height) rects_.assign(1, box);
}

void WrittenArea::end_band() {
  if (band_end_ == band_top_) return;
  const std::size_t band_first = rects_.size();
  const auto extend_or_add = [&](int x, int w) {
    for (std::size_t i = above_first_; i < band_first; ++i) {
      Rect& r = rects_[i];
      // The bottom edge is compared too, so that after a gap in y nothing from the earlier band is
      // stretched over unwritten rows.
      if (r.x == x && r.width == w && r.y + r.height == band_top_) {
        r.height = band_end_ - r.y;
        return;
      }
    }
    rects_.push_back({x, band_top_, w, band_end_ - band_top_});
  };
  // Stretches of set blocks, joined across gaps shorter than bridge_blocks.
  std::size_t b = find_block(band_mask_.data(), blocks_, 0, true);
  while (b < blocks_) {
    std::size_t end = find_block(band_mask_.data(), blocks_, b, false);
    while (end < blocks_) {
      const std::size_t next = find_block(band_mask_.data(), blocks_, end, true);
      // Blocks 0-1 and 5 have a gap of 3 and become one stretch, 0 to 5; a gap of 4 would leave
      // two.
      if (next >= blocks_ || next - end >= bridge_blocks) break;
      end = find_block(band_mask_.data(), blocks_, next, false);
    }
    const int x = static_cast<int>(b) * block_pixels_;
    // The last block may reach past the picture, so the right edge is clipped: 7 blocks of 16 end
    // at 112, cut to a width of 100.
    extend_or_add(x, std::min(width_, static_cast<int>(end) * block_pixels_) - x);
    b = find_block(band_mask_.data(), blocks_, end, true);
  }
  // The band above's rects that this band extended go last among them, next to this band's new ones:
  // together they are the rects the next band may extend.
  const auto extended = std::stable_partition(rects_.begin() + static_cast<std::ptrdiff_t>(above_first_),
                                              rects_.begin() + static_cast<std::ptrdiff_t>(band_first),
                                              [&](const Rect& r) { return r.y + r.height != band_end_; });
  above_first_ = static_cast<std::size_t>(extended - rects_.begin());
  std::fill(band_mask_.begin(), band_mask_.end(), 0);
  band_top_ = band_end_;
}

}  // namespace wj
