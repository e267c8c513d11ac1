/*
 * Integer arithmetic that places the picture in an output and picks the sizes around it.
 */
#include "display/desktop/layout.h"

#include <algorithm>

namespace wj {

Rect fit_four_by_three(Size output) {
  Size shown = output;
  // Cross-multiplied, so no fraction is lost: 1920 x 1080 gives 5760 > 4320, hence width 1440 at x
  // 240.
  if (output.width * 3 > output.height * 4) {
    shown.width = output.height * 4 / 3;
  } else {
    shown.height = output.width * 3 / 4;
  }
  return {(output.width - shown.width) / 2, (output.height - shown.height) / 2, shown.width, shown.height};
}

Size covering_multiple(Size source, Size target) {
  // Division rounded up: 320 to 1440 gives 1759 / 320 = 5. from must not be 0.
  auto factor = [](int from, int to) { return std::max(1, (to + from - 1) / from); };
  return {source.width * factor(source.width, target.width), source.height * factor(source.height, target.height)};
}

Size default_window_size(Size desktop) {
  for (int k = 3; k > 1; --k) {
    const Size size{smallest_window.width * k, smallest_window.height * k};
    if (size.width * 10 <= desktop.width * 9 && size.height * 10 <= desktop.height * 9) return size;
  }
  return smallest_window;
}

}  // namespace wj
