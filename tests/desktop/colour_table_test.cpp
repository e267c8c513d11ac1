// Palette entries as pixels of a given layout, and the text screen's two colours.
#include "display/desktop/colour_table.h"

#include <gtest/gtest.h>

namespace wj {
namespace {

TEST(ColourTable, WidensEachEntryIntoTheLayoutsBytes) {
  Palette palette{};
  palette[0] = {0, 0, 0};
  palette[5] = {63, 32, 1};
  palette[255] = {1, 63, 32};
  // A layout gives the shifts of red, green and blue and then the bits set in every pixel. Entry 5
  // widens from 63, 32, 1 to FF, 82, 04; with shifts 0, 8, 16 that makes 0x000482FF.
  const struct {
    PixelLayout layout;
    std::uint32_t black, entry5, entry255;
  } cases[] = {
      {argb_layout, 0xFF000000, 0xFFFF8204, 0xFF04FF82},
      {{0, 8, 16, 0}, 0x00000000, 0x000482FF, 0x0082FF04},           // XBGR, no alpha
      {{24, 16, 8, 0x000000FF}, 0x000000FF, 0xFF8204FF, 0x04FF82FF},  // RGBA
  };
  for (const auto& c : cases) {
    const ColourTable table = build_colour_table(palette, c.layout);
    EXPECT_EQ(table[0], c.black);
    EXPECT_EQ(table[5], c.entry5);
    EXPECT_EQ(table[255], c.entry255);
  }
}

TEST(ColourTable, LookUpFollowsBothPitches) {
  ColourTable colours{};
  // Each colour is distinct and has its top byte set, so none can equal the filler 7 below.
  for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = 0xFF000000 | static_cast<std::uint32_t>(i * 3);
  const std::uint8_t indices[2][4] = {{1, 2, 3, 99}, {4, 5, 6, 99}};  // 3 wide, pitch 4
  std::uint32_t out[2][5];
  for (auto& row : out) std::fill(std::begin(row), std::end(row), 7u);
  // Source rows start 4 apart and output rows 5 apart. The 99s lie past the width of 3 and must
  // not be looked up, and the output beyond it must keep its 7s.
  look_up_colours(&indices[0][0], 4, 3, 2, colours, &out[0][0], 5);
  EXPECT_EQ(out[0][0], colours[1]);
  EXPECT_EQ(out[0][2], colours[3]);
  EXPECT_EQ(out[0][3], 7u);
  EXPECT_EQ(out[1][0], colours[4]);
  EXPECT_EQ(out[1][2], colours[6]);
  EXPECT_EQ(out[1][4], 7u);
}

TEST(ColourTable, TextColoursAreLightGreyOnBlack) {
  const ColourTable text_colours = build_text_colour_table();
  EXPECT_EQ(text_colours[0], 0xFF000000u);
  EXPECT_EQ(text_colours[1], 0xFFAAAAAAu);
}

}  // namespace
}  // namespace wj
