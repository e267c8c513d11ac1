#pragma once
// What a person may ask of the devices through the settings: how the window draws, and how the
// terminal draws the picture. Kept beside the seam rather than in the devices' own headers, so that
// the settings are read and checked without a device in sight, and each device takes only its own.
#include <cstdint>

namespace wj {

// How the window draws: on the GPU where it is accelerated, else on the CPU (automatic), or forced.
enum class RendererChoice { automatic, software, gpu };

// How the terminal draws the picture: as the terminal's answers to queries at start say
// (automatic), or in half blocks, kitty images, sixel images or OSC 1337 inline images whatever it
// says.
enum class GraphicsChoice : std::uint8_t { automatic, cells, kitty, sixel, iterm };

}  // namespace wj
