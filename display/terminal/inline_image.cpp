/*
 * Encodes the picture as a PNG and wraps it in one OSC 1337 sequence ended by BEL; out is touched
 * only once the PNG exists.
 */
#include "display/terminal/inline_image.h"

#include "display/terminal/colour.h"
#include "display/terminal/kitty_image.h"

namespace wj {

std::size_t append_inline_image(const std::uint8_t* picture, const Palette& palette, const InlinePlacement& placement,
                                std::string& out) {
  const std::string png = encode_indexed_png(picture, palette);
  if (png.empty()) return 0;
  out += "\x1B]1337;File=inline=1;size=";
  // The size counts PNG bytes before base64: a 300-byte PNG announces 300, though 400 characters
  // follow.
  append_number(static_cast<unsigned>(png.size()), out);
  out += ";width=";
  append_number(static_cast<unsigned>(placement.columns), out);
  out += ";height=";
  append_number(static_cast<unsigned>(placement.rows), out);
  out += ";preserveAspectRatio=0;doNotMoveCursor=1:";
  append_base64(reinterpret_cast<const std::uint8_t*>(png.data()), png.size(), out);
  out += '\a';
  return png.size();
}

}  // namespace wj
