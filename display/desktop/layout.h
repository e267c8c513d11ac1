#pragma once
// Where the picture goes in the window, in the window's real pixels.
//
// The picture is shown at 4:3, centred, the rest black. It is scaled sharply in two steps: by
// whole numbers (nearest pixel) up to the smallest size that covers the shown rectangle, then
// smoothly down to that rectangle, so pixel edges blur by at most one output pixel.
namespace wj {

struct Size {
  int width, height;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  int x, y, width, height;
  friend bool operator==(const Rect&, const Rect&) = default;
};

inline constexpr Size smallest_window{320, 240};

// The largest 4:3 rectangle in an output of the given size, centred.
Rect fit_four_by_three(Size output);

// source scaled up by the smallest whole numbers, per axis, that reach at least target.
Size covering_multiple(Size source, Size target);

// Three times 320 x 240, or the largest smaller multiple that fits in 90 % of the desktop; at least
// 320 x 240.
Size default_window_size(Size desktop);

}  // namespace wj
