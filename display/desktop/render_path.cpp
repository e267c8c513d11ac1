/*
 * Settles between drawing on the CPU and on the GPU: an explicit choice wins whatever the probe
 * says, and only the automatic one weighs the probe, matching the renderer's name against known
 * CPU rasterisers.
 */
#include "display/desktop/render_path.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace wj {
namespace {

// Mesa's CPU rasterisers as GL_RENDERER names them ("llvmpipe (LLVM 15.0.6, 256 bits)", "softpipe",
// "Software Rasterizer" for swrast).
constexpr std::array<std::string_view, 4> software_rasterisers{"llvmpipe", "softpipe", "swrast", "software rasterizer"};

}  // namespace

bool is_software_rasteriser(std::string_view gl_renderer) {
  std::string lower(gl_renderer);
  // The table is in lower case; unsigned char keeps std::tolower defined for bytes above 127.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return std::any_of(software_rasterisers.begin(), software_rasterisers.end(),
                     [&](std::string_view name) { return lower.find(name) != std::string::npos; });
}

RenderPath choose_render_path(RendererChoice choice, const GpuProbe& probe) {
  switch (choice) {
    case RendererChoice::software: return RenderPath::software;
    case RendererChoice::gpu: return RenderPath::gpu;
    case RendererChoice::automatic: break;
  }
  // An empty gl_renderer matches no rasteriser, so a driver without one can still get the GPU
  // path.
  const bool accelerated = probe.available && !probe.software_flag && probe.driver != "software" &&
                           !is_software_rasteriser(probe.gl_renderer);
  return accelerated ? RenderPath::gpu : RenderPath::software;
}

}  // namespace wj
