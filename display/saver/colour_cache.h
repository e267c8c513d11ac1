#pragma once
// The colour table of the palette last shown, in the pixel layout of the output: built again only when
// the palette or the layout changes, which is seldom, so a frame costs one comparison of palettes.
#include <optional>

#include "display/desktop/colour_table.h"
#include "display/display.h"

namespace wj::saver {

class ColourCache {
 public:
  const ColourTable& colours_for(const Palette& palette, PixelLayout layout) {
    if (!table_ || palette != palette_ || layout != layout_) {
      table_ = build_colour_table(palette, layout);
      palette_ = palette;
      layout_ = layout;
    }
    return *table_;
  }

 private:
  std::optional<ColourTable> table_;
  Palette palette_{};
  PixelLayout layout_ = argb_layout;
};

}  // namespace wj::saver
