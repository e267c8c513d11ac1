/*
 * Draws a test picture with append_sixel_image and decodes the result with a small reader, so that
 * pixels and colours are compared rather than bytes. The fixture fills a palette and a picture,
 * read_sixel turns the output back into registers and pixels, and the scaling test works out each
 * expected pixel itself. One further test compares the exact bytes for a picture of a single
 * colour, which shows how runs are packed.
 */
#include "display/terminal/sixel_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wj {
namespace {

// A small sixel reader for the test: the colour registers, the raster size and the pixels.
struct SixelPicture {
  int width = 0, height = 0;
  // Three entries per register, red, green and blue; -1 means the register was never defined.
  std::vector<int> registers = std::vector<int>(256 * 3, -1);  // percentages
  std::vector<int> pixels;  // register per pixel, -1 where nothing was painted
};

// Moves at past the digits and leaves it on the first other character; with no digit there it
// gives 0 and does not move.
int read_number(const std::string& s, std::size_t& at) {
  int value = 0;
  while (at < s.size() && s[at] >= '0' && s[at] <= '9') value = value * 10 + (s[at++] - '0');
  return value;
}

SixelPicture read_sixel(const std::string& s) {
  SixelPicture image;
  EXPECT_EQ(s.rfind("\x1BP0;1;0q", 0), 0u);
  EXPECT_EQ(s.substr(s.size() - 2), "\x1B\\");
  std::size_t at = s.find('q') + 1;
  EXPECT_EQ(s[at], '"');
  ++at;
  // The raster attributes are four numbers split by semicolons; the first two are read only to get
  // past them, the last two are width and height.
  read_number(s, at);
  ++at;
  read_number(s, at);
  ++at;
  image.width = read_number(s, at);
  ++at;
  image.height = read_number(s, at);
  image.pixels.assign(static_cast<std::size_t>(image.width * image.height), -1);
  int colour = 0, x = 0, band = 0;
  const std::size_t end = s.size() - 2;
  while (at < end) {
    const char c = s[at];
    if (c == '#') {
      ++at;
      colour = read_number(s, at);
      // "#7;2;11;0;100" defines register 7 in RGB percentages, plain "#7" only selects it; here
      // both make it the current colour.
      if (s[at] == ';') {
        ++at;
        EXPECT_EQ(read_number(s, at), 2);
        for (int k = 0; k < 3; ++k) {
          ++at;
          image.registers[static_cast<std::size_t>(colour * 3 + k)] = read_number(s, at);
        }
      }
    } else if (c == '$') {
      // Back to the left edge of the same band, so that another colour can fill the pixels still
      // empty there.
      x = 0;
      ++at;
    } else if (c == '-') {
      x = 0;
      ++band;
      ++at;
    } else {
      int count = 1;
      if (c == '!') {
        ++at;
        count = read_number(s, at);
      }
      // Six pixels of one column are packed in a character counted from '?': '~' is 126 - 63 = 63,
      // all six set. The lowest bit is the top pixel.
      const int sixel = s[at++] - '?';
      EXPECT_GE(sixel, 0);
      EXPECT_LT(sixel, 64);
      for (int i = 0; i < count; ++i, ++x) {
        for (int r = 0; r < 6; ++r) {
          const int y = band * 6 + r;
          if (!(sixel >> r & 1)) continue;
          EXPECT_LT(x, image.width);
          EXPECT_LT(y, image.height);
          if (x < image.width && y < image.height) {
            int& pixel = image.pixels[static_cast<std::size_t>(y * image.width + x)];
            // Each pixel may be painted by one colour only, so an overlap between the passes of a
            // band fails here.
            EXPECT_EQ(pixel, -1) << "painted twice at " << x << "," << y;
            pixel = colour;
          }
        }
      }
    }
  }
  return image;
}

class SixelImage : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 256; ++i) palette_[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i % 64), 0, 63};
    picture_.assign(picture_size, 0);
    for (int y = 0; y < picture_height; ++y) {
      for (int x = 0; x < picture_width; ++x) {
        // Blocks of 20 by 25 pixels, each with its own index: x 45, y 60 gives 2 + 2 * 16 = 34.
        picture_[static_cast<std::size_t>(y * picture_width + x)] = static_cast<std::uint8_t>(x / 20 + (y / 25) * 16);
      }
    }
    picture_[0] = 200;  // one lone pixel in the top-left corner
  }
  Palette palette_{};
  std::vector<std::uint8_t> picture_;
};

TEST_F(SixelImage, EveryPixelShowsThePictureScaledByWholePixels) {
  for (auto [width, height] : {std::pair{320, 200}, {640, 480}, {100, 60}, {333, 217}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    std::string out;
    append_sixel_image(picture_.data(), palette_, width, height, out);
    const SixelPicture image = read_sixel(out);
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // The division rounds down, so the source stays inside the picture for each x below width;
        // at double width, columns 0 and 1 both read source column 0.
        const int wanted = picture_[static_cast<std::size_t>((y * picture_height / height) * picture_width + x * picture_width / width)];
        ASSERT_EQ(image.pixels[static_cast<std::size_t>(y * width + x)], wanted) << x << "," << y;
      }
    }
    // The registers used hold the palette's colours in percent; unused ones are not defined.
    for (int i = 0; i < 256; ++i) {
      const bool used = std::find(image.pixels.begin(), image.pixels.end(), i) != image.pixels.end();
      EXPECT_EQ(image.registers[static_cast<std::size_t>(i * 3)] != -1, used) << i;
      if (used) {
        // Scales 0..63 to percent, rounded to nearest: 32 gives 3231 / 63 = 51, where plain
        // truncation would give 50.
        EXPECT_EQ(image.registers[static_cast<std::size_t>(i * 3)], (palette_[static_cast<std::size_t>(i)].red * 100 + 31) / 63);
        EXPECT_EQ(image.registers[static_cast<std::size_t>(i * 3 + 2)], 100);
      }
    }
  }
}

TEST_F(SixelImage, RunsAreCounted) {
  picture_.assign(picture_size, 7);
  std::string out;
  append_sixel_image(picture_.data(), palette_, 320, 12, out);
  // Twelve rows make two bands. Register 7 is defined once, with red 7 as 731 / 63 = 11 percent,
  // and only selected again in the second band; each band is one run of 320 full columns.
  EXPECT_EQ(out, "\x1BP0;1;0q\"1;1;320;12#7;2;11;0;100#7!320~-#7!320~\x1B\\");
}

}  // namespace
}  // namespace wj
