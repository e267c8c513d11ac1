#include "display/terminal/sixel_image.h"

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

#include "display/terminal/colour.h"

namespace wj {
namespace {

constexpr int band_height = 6;
constexpr int shortest_run = 4;    // a run at least this long is written as "!count"

// Where a colour's line of a band is put together: writes sixels and runs through a pointer.
class SixelLine {
 public:
  explicit SixelLine(std::vector<char>& room) : start_(room.data()), at_(room.data()) {}
  void put_colour(int colour) {
    *at_++ = '#';
    put_number(static_cast<unsigned>(colour));
  }
  // count sixels alike, as "!count" and the sixel when that is shorter.
  void put_run(char sixel, int count) {
    if (count >= shortest_run) {
      *at_++ = '!';
      put_number(static_cast<unsigned>(count));
      *at_++ = sixel;
    } else {
      for (int i = 0; i < count; ++i) *at_++ = sixel;
    }
  }
  void append_to(std::string& out) const { out.append(start_, at_); }

 private:
  void put_number(unsigned value) {
    if (value < 10) {  // most runs: a picture column covers a few image columns
      *at_++ = static_cast<char>('0' + value);
      return;
    }
    at_ += digit_count(value);
    char* digit = at_;
    do {
      *--digit = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
  }
  char* start_;
  char* at_;
};

unsigned percent_of(std::uint8_t six_bits) { return (six_bits * 100u + 31u) / 63u; }

}  // namespace

// The picture is scaled by whole pixels, so within a band each picture column shows as a run of
// like sixels: the band is worked out per picture column, and each column's run is as many
// sixels as the image's columns it covers (none when the image is narrower than the picture).
void append_sixel_image(const std::uint8_t* picture, const Palette& palette, int width, int height, std::string& out) {
  // The image's columns that picture column sx covers start at covered[sx]: x * picture_width /
  // width is sx from ceil(sx * width / picture_width).
  std::array<int, picture_width + 1> covered;
  for (int sx = 0; sx <= picture_width; ++sx) covered[sx] = (sx * width + picture_width - 1) / picture_width;
  std::vector<int> shown;  // the picture columns that cover one image column or more
  shown.reserve(picture_width);
  for (int sx = 0; sx < picture_width; ++sx) {
    if (covered[sx + 1] > covered[sx]) shown.push_back(sx);
  }

  // DCS P1=0 P2=1 (pixels not painted stay: every pixel is painted), raster attributes 1:1.
  out += "\x1BP0;1;0q\"1;1;";
  append_number(static_cast<unsigned>(width), out);
  out += ';';
  append_number(static_cast<unsigned>(height), out);

  std::array<bool, picture_height> row_used{};
  for (int y = 0; y < height; ++y) row_used[static_cast<std::size_t>(y * picture_height / height)] = true;
  std::array<bool, 256> used{};
  for (int row = 0; row < picture_height; ++row) {
    if (!row_used[static_cast<std::size_t>(row)]) continue;
    const std::uint8_t* line = picture + row * picture_width;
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

  // For each colour in the band: its six bits at every shown picture column (by place in shown),
  // and the places it has, a bit each.
  const std::size_t places = shown.size();
  const std::size_t words = (places + 63) / 64;
  std::vector<std::uint8_t> bits(256 * places, 0);
  std::vector<std::uint64_t> has(256 * words, 0);
  std::array<bool, 256> in_band{};
  std::vector<int> colours;
  colours.reserve(256);
  // A colour's line: its number, then at most a run for the columns before it and two a place.
  std::vector<char> room(8 + (2 * places + 1) * (2 + digit_count(static_cast<unsigned>(width))));
  for (int top = 0; top < height; top += band_height) {
    colours.clear();
    // The band's rows by the picture row they show: rows alike are taken in at once.
    const int rows = std::min(band_height, height - top);
    int source_rows[band_height];
    for (int r = 0; r < rows; ++r) source_rows[r] = (top + r) * picture_height / height;
    for (int r = 0; r < rows;) {
      std::uint8_t row_bits = 0;
      const int source_row = source_rows[r];
      for (; r < rows && source_rows[r] == source_row; ++r) row_bits = static_cast<std::uint8_t>(row_bits | 1 << r);
      const std::uint8_t* line = picture + source_row * picture_width;
      for (std::size_t place = 0; place < places; ++place) {
        const std::uint8_t colour = line[shown[place]];
        if (!in_band[colour]) {
          in_band[colour] = true;
          colours.push_back(colour);
        }
        bits[colour * places + place] |= row_bits;
        has[colour * words + place / 64] |= std::uint64_t{1} << (place % 64);
      }
    }
    if (top > 0) out += '-';
    bool first_colour = true;
    for (const int colour : colours) {
      if (!first_colour) out += '$';
      first_colour = false;
      SixelLine sixels(room);
      sixels.put_colour(colour);
      std::uint8_t* colour_bits = &bits[static_cast<std::size_t>(colour) * places];
      std::uint64_t* colour_places = &has[static_cast<std::size_t>(colour) * words];
      // The places the colour has, in order; the columns between them are blank sixels.
      char run_sixel = '?';
      int run = 0, end = 0;  // the run so far, and the image column after it
      for (std::size_t word = 0; word < words; ++word) {
        for (std::uint64_t w = colour_places[word]; w != 0; w &= w - 1) {
          const std::size_t place = word * 64 + static_cast<std::size_t>(std::countr_zero(w));
          const auto sx = static_cast<std::size_t>(shown[place]);
          const char sixel = static_cast<char>('?' + colour_bits[place]);
          colour_bits[place] = 0;
          if (covered[sx] > end) {  // blank columns before this one
            if (run_sixel != '?') {
              sixels.put_run(run_sixel, run);
              run_sixel = '?';
              run = 0;
            }
            run += covered[sx] - end;
          }
          if (sixel != run_sixel) {
            sixels.put_run(run_sixel, run);
            run_sixel = sixel;
            run = 0;
          }
          run += covered[sx + 1] - covered[sx];
          end = covered[sx + 1];
        }
        colour_places[word] = 0;
      }
      sixels.put_run(run_sixel, run);
      sixels.append_to(out);
      in_band[static_cast<std::size_t>(colour)] = false;
    }
  }
  out += "\x1B\\";
}

}  // namespace wj
