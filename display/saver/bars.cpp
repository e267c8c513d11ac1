#include "display/saver/bars.h"

#include <algorithm>

namespace wj::saver {
namespace {

// The span [start, end) as a request can name it: the start pulled back within reach, the end kept.
void reach(int& start, int& length) {
  const int end = start + length;
  start = std::clamp(start, 0, farthest_coordinate);
  length = std::min(end - start, longest_span);
}

}  // namespace

std::vector<Rect> bars_around(Size window, Rect shown) {
  const int right = shown.x + shown.width, bottom = shown.y + shown.height;
  const Rect wanted[] = {
      {0, 0, shown.x, window.height},
      {right, 0, window.width - right, window.height},
      {0, 0, window.width, shown.y},
      {0, bottom, window.width, window.height - bottom},
  };
  std::vector<Rect> bars;
  for (Rect bar : wanted) {
    if (bar.width <= 0 || bar.height <= 0) continue;
    reach(bar.x, bar.width);
    reach(bar.y, bar.height);
    bars.push_back(bar);
  }
  return bars;
}

}  // namespace wj::saver
