// Every device shows a palette entry in the same 8-bit colour: the window's pixels, the terminal's
// 24-bit cells and the recorder's PNG palette, for each of the 64 values of a 6-bit component.
#include <spng.h>

#include <array>
#include <cstdio>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "display/desktop/colour_table.h"
#include "display/display.h"
#include "display/recorder/frame_sink.h"
#include "display/terminal/cells.h"
#include "display/widen.h"

namespace wj {
namespace {

// Entry i holds i, 63 - i and (i * 5) % 64, so every value appears in every component.
Palette test_palette() {
  Palette palette{};
  for (int i = 0; i < 64; ++i) {
    palette[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(63 - i), static_cast<std::uint8_t>(i * 5 % 64)};
  }
  return palette;
}

std::uint32_t window_colour(const Palette& palette, std::uint8_t index) {
  return build_colour_table(palette)[index] & 0xFFFFFF;
}

std::uint32_t terminal_colour(const Palette& palette, std::uint8_t index) {
  std::vector<std::uint8_t> picture(picture_size, index);
  CellGrid grid;
  const Layout layout = fit_picture(16, 6);
  render_cells(picture.data(), palette, layout, ColourDepth::direct, grid);
  return grid.at(layout.left, layout.top).upper;
}

std::vector<std::uint32_t> recorder_colours(const Palette& palette) {
  std::vector<std::uint8_t> picture(picture_size, 0);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), std::fclose);
  record::write_png(file.get(), picture.data(), palette, 1);
  std::rewind(file.get());
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> png(spng_ctx_new(0), spng_ctx_free);
  spng_set_png_file(png.get(), file.get());
  spng_plte plte{};
  EXPECT_EQ(spng_get_plte(png.get(), &plte), 0);
  std::vector<std::uint32_t> colours;
  for (std::uint32_t i = 0; i < plte.n_entries; ++i) {
    colours.push_back(std::uint32_t{plte.entries[i].red} << 16 | std::uint32_t{plte.entries[i].green} << 8 |
                      plte.entries[i].blue);
  }
  return colours;
}

TEST(DeviceColours, EveryDeviceWidensAlike) {
  const Palette palette = test_palette();
  const std::vector<std::uint32_t> in_png = recorder_colours(palette);
  ASSERT_EQ(in_png.size(), 256u);
  for (int i = 0; i < 64; ++i) {
    const std::uint32_t expected = widen_colour(palette[i]);
    const auto index = static_cast<std::uint8_t>(i);
    EXPECT_EQ(window_colour(palette, index), expected) << "window, entry " << i;
    EXPECT_EQ(terminal_colour(palette, index), expected) << "terminal, entry " << i;
    EXPECT_EQ(in_png[i], expected) << "recorder, entry " << i;
  }
}

TEST(DeviceColours, WideningRoundsToTheNearest) {
  // c * 255 / 63 rounded: the ends exact, the middle values to the nearest whole number.
  const std::array<std::array<int, 2>, 6> cases = {{{0, 0}, {1, 4}, {16, 65}, {32, 130}, {62, 251}, {63, 255}}};
  for (const auto& [six, eight] : cases) EXPECT_EQ(widen_component(static_cast<std::uint8_t>(six)), eight) << six;
}

}  // namespace
}  // namespace wj
