#pragma once
// The palettes, built from five channel curves of the palette index.
// Components are 6-bit; entry 0 is black in every palette.

namespace wj {

// Value of curve 0..4 at palette index 0..255, before any clamp; only curve 4 can exceed 63.
int channel_curve_value(int curve, int index);

// Red on curve 3, green on curve 2, blue on curve 0: a warm ramp from black to near white.
void load_initial_palette();

// Three draws pick the curves of red, green and blue; curve 4 is clamped to 63.
void load_random_palette();

}  // namespace wj
