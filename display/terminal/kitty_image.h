#pragma once
// The picture as an image of the kitty graphics protocol.
//
// Each frame is the 320 x 200 picture as a PNG of palette indices with the picture's own palette
// (a few kilobytes where the picture is smooth), sent in chunks of base64 and placed at the cursor
// over a rectangle of cells, which the terminal scales it to. Frames alternate between two image
// numbers: the new one is placed first and the old one deleted after it, so the picture is
// replaced in place without a blank moment and the cursor does not move. Pure: the caller writes.
#include <cstdint>
#include <string>

#include "display/display.h"

namespace wj {

inline constexpr int kitty_chunk_size = 4096;  // base64 bytes in one escape sequence

struct KittyPlacement {
  int columns, rows;  // the cells the picture covers; the cursor stands at their top-left
};

// Appends the frame with image number frame % 2 + 1 placed over the cells, and the deletion of the
// other number's image. Returns the size of the PNG sent.
std::size_t append_kitty_frame(const std::uint8_t* picture, const Palette& palette, const KittyPlacement& placement,
                               unsigned frame, std::string& out);

// Appends the deletion of every image this encoder placed.
void append_kitty_clear(std::string& out);

// Appends the bytes in base64 (the standard alphabet, with padding).
void append_base64(const std::uint8_t* bytes, std::size_t size, std::string& out);

// The picture as a PNG of palette indices; empty if the encoder fails.
std::string encode_indexed_png(const std::uint8_t* picture, const Palette& palette);

}  // namespace wj
