#pragma once
// What the recorder is to do: how long the run lasts, which keys it types and when, which passes it
// records, and where they go. Filled by the program's command line; checked there, so every value
// here is in range (passes >= from >= 1, every >= 1, scale 1..8, key passes never decrease).
#include <cstdint>
#include <string>
#include <vector>

#include "display/key_feed.h"

namespace wj::record {

enum class OutputKind { png, gif, png_series, mp4, webm, apng, webp };

// The shape of the picture's pixels: 5 wide for 6 high, so that 320 x 200 of them fill a 4:3 screen
// as on the PC. Files carry it where their format has room (MP4 and WebM as a sample aspect of 5:6,
// PNG as pHYs of 6:5 pixels per unit, GIF in its pixel-aspect byte), unless square is asked for.
inline constexpr int pixel_shape_width = 5, pixel_shape_height = 6;

// A name with one integer conversion, such as shots/%05d.png, split around it.
struct SeriesName {
  std::string prefix, suffix;  // literal text, '%%' already turned into '%'
  bool zero_pad = false;
  int width = 0;
};

using KeyPress = wj::ScriptedKey;  // typed just before the key poll of its pass

struct RecordPlan {
  long passes = 700;           // the run ends at the key poll of this pass
  std::vector<KeyPress> keys;  // in the order given; passes never decrease
  long from = 1;               // the first pass recorded
  long every = 1;              // then every Nth pass; an animation or video plays 70 / every frames a second
  int scale = 1;               // each pixel an N x N block (replicated: the pixels keep their shape)
  bool square = false;         // files say their pixels are square instead of 5:6
  std::string output;
  OutputKind kind = OutputKind::png;
  SeriesName series;           // when kind is png_series
};

// Whether the run's keys can change the palette after the first recorded pass: a p typed before the
// last pass (keys are only ever read later than their pass, never earlier).
bool palette_may_change(const RecordPlan& plan);

// The file name of a series for one pass: the pass number, padded to the width, between the parts.
std::string format_series_name(const SeriesName& series, long pass);

}  // namespace wj::record
