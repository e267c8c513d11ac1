#include "display/terminal/sixel_image.h"

#include <algorithm>
#include <array>
#include <vector>

#include "display/terminal/colour.h"

namespace wj {
namespace {

constexpr int band_height = 6;
constexpr int shortest_run = 4;    // a run at least this long is written as "!count"

void append_run(char sixel, int count, std::string& out) {
  if (count >= shortest_run) {
    out += '!';
    append_number(static_cast<unsigned>(count), out);
    out += sixel;
  } else {
    out.append(static_cast<std::size_t>(count), sixel);
  }
}

unsigned percent_of(std::uint8_t six_bits) { return (six_bits * 100u + 31u) / 63u; }

}  // namespace

void append_sixel_image(const std::uint8_t* picture, const Palette& palette, int width, int height, std::string& out) {
  std::vector<int> source_x(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) source_x[static_cast<std::size_t>(x)] = x * picture_width / width;

  // DCS P1=0 P2=1 (pixels not painted stay: every pixel is painted), raster attributes 1:1.
  out += "\x1BP0;1;0q\"1;1;";
  append_number(static_cast<unsigned>(width), out);
  out += ';';
  append_number(static_cast<unsigned>(height), out);

  std::array<bool, 256> used{};
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* line = picture + (y * picture_height / height) * picture_width;
    for (int x = 0; x < picture_width; ++x) used[line[x]] = true;
  }
  for (int i = 0; i < 256; ++i) {
    if (!used[static_cast<std::size_t>(i)]) continue;
    const Colour& c = palette[static_cast<std::size_t>(i)];
    out += '#';
    append_number(static_cast<unsigned>(i), out);
    out += ";2;";
    append_number(percent_of(c.red), out);
    out += ';';
    append_number(percent_of(c.green), out);
    out += ';';
    append_number(percent_of(c.blue), out);
  }

  // For each colour in the band: its six bits at every column, and the columns it spans.
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(256 * width), 0);
  std::array<int, 256> first{}, last{};
  std::array<bool, 256> in_band{};
  std::vector<int> colours;
  colours.reserve(256);
  for (int top = 0; top < height; top += band_height) {
    colours.clear();
    const int rows = std::min(band_height, height - top);
    for (int r = 0; r < rows; ++r) {
      const std::uint8_t* line = picture + ((top + r) * picture_height / height) * picture_width;
      const auto bit = static_cast<std::uint8_t>(1 << r);
      for (int x = 0; x < width; ++x) {
        const std::uint8_t colour = line[source_x[static_cast<std::size_t>(x)]];
        std::uint8_t* row_bits = &bits[static_cast<std::size_t>(colour * width)];
        if (!in_band[colour]) {
          in_band[colour] = true;
          colours.push_back(colour);
          first[colour] = x;
          last[colour] = x;
        }
        row_bits[x] |= bit;
        first[colour] = std::min(first[colour], x);
        last[colour] = std::max(last[colour], x);
      }
    }
    if (top > 0) out += '-';
    bool first_colour = true;
    for (const int colour : colours) {
      if (!first_colour) out += '$';
      first_colour = false;
      out += '#';
      append_number(static_cast<unsigned>(colour), out);
      std::uint8_t* row_bits = &bits[static_cast<std::size_t>(colour * width)];
      append_run('?', first[colour], out);
      char run_sixel = 0;
      int run = 0;
      for (int x = first[colour]; x <= last[colour]; ++x) {
        const char sixel = static_cast<char>('?' + row_bits[x]);
        row_bits[x] = 0;
        if (sixel == run_sixel) {
          ++run;
          continue;
        }
        append_run(run_sixel, run, out);
        run_sixel = sixel;
        run = 1;
      }
      append_run(run_sixel, run, out);
      in_band[static_cast<std::size_t>(colour)] = false;
    }
  }
  out += "\x1B\\";
}

}  // namespace wj
