#pragma once
// The black bars around the shown picture, as the X protocol can draw them.
//
// Core drawing requests place a rectangle with signed 16-bit coordinates and span it with unsigned
// 16-bit sizes, so in a window wider or taller than 32767 pixels a bar may start where no request can
// reach. Such a bar starts at the last reachable coordinate instead, over the picture's edge: the
// picture is drawn after the bars, so what shows is the same, and nothing wraps.
//
// A pure core: no X calls.
#include <vector>

#include "display/desktop/layout.h"

namespace wj::saver {

inline constexpr int farthest_coordinate = 32767;  // the largest x or y a request can name
inline constexpr int longest_span = 65535;         // the largest width or height a request can name

// Up to four bars (left, right, top, bottom) covering the window outside shown, none empty; each
// starts within 0..farthest_coordinate and spans at most longest_span. window: at most 65535 a side.
std::vector<Rect> bars_around(Size window, Rect shown);

}  // namespace wj::saver
