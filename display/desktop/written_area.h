#pragma once
// What a frame wrote into the picture's rectangle, as a few rectangles for the display server, so
// that it copies only the changed parts of the picture instead of all of it.
//
// Output rows come in runs with the mask of the blocks written in them (changed_blocks.h). Runs
// are gathered into bands of about band_rows rows; in a band the written blocks of all its rows
// become stretches across, neighbouring stretches joined where fewer than bridge_blocks blocks lie
// between them (a request to the server costs more than a few pixels more), and a stretch right
// below one of the band above at the same columns extends that one. Where the rectangles would
// save less than worth_splitting of the box that holds them all, that box is sent alone: each
// rectangle costs the server a request and a copy per row, which outweighs a few pixels fewer.
// Every written pixel is in a rectangle; some unwritten ones may be too.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/desktop/layout.h"

namespace wj {

class WrittenArea {
 public:
  static constexpr int band_rows = 24;
  static constexpr std::size_t bridge_blocks = 4;
  static constexpr double worth_splitting = 0.4;

  // A new frame of the given width, in blocks of block_pixels pixels: nothing written yet.
  void start(int width, int block_pixels);
  // Rows y .. y + count - 1 written at the blocks set in mask (nullptr: whole rows). Rows come
  // in order from the top.
  void add_rows(int y, int count, const std::uint64_t* mask);
  // Every run of the frame is added...
  void finish();
  // ...and these are the rectangles, in the picture's pixels, top to bottom.
  const std::vector<Rect>& rects() const { return rects_; }

 private:
  void end_band();

  int width_ = 0, block_pixels_ = 1;
  std::size_t blocks_ = 0;
  std::vector<std::uint64_t> band_mask_;
  int band_top_ = 0, band_end_ = 0;  // band_end_ == band_top_: no band open
  std::vector<Rect> rects_;
  std::size_t above_first_ = 0;  // rects_[above_first_..] are the band above's, ending at band_top_
};

}  // namespace wj
