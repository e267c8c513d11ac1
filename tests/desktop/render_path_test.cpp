// Which way the window draws, from what a trial accelerated renderer reported.
#include "display/desktop/render_path.h"

#include <gtest/gtest.h>

namespace wj {
namespace {

// The automatic choice depends on the probe, while a forced choice must win over it, even over the
// empty probe of the first row. The row for SDL's own software renderer leaves the software flag
// false, so the flag alone cannot decide. LLVMPIPE in capitals must be caught like llvmpipe, so
// the match on the name has to ignore case.
TEST(RenderPath, TheGpuOnlyWhereItIsAcceleratedAndNotACpuRasteriser) {
  const struct {
    const char* what;
    GpuProbe probe;
    RenderPath automatic;
  } cases[] = {
      {"no accelerated renderer", {}, RenderPath::software},
      {"a graphics card", {true, "opengl", false, "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)"},
       RenderPath::gpu},
      {"OpenGL ES on a card", {true, "opengles2", false, "Mali-G52"}, RenderPath::gpu},
      {"llvmpipe", {true, "opengl", false, "llvmpipe (LLVM 15.0.6, 256 bits)"}, RenderPath::software},
      {"softpipe", {true, "opengl", false, "softpipe"}, RenderPath::software},
      {"swrast", {true, "opengles2", false, "Software Rasterizer"}, RenderPath::software},
      {"a name in capitals", {true, "opengl", false, "LLVMPIPE"}, RenderPath::software},
      {"SDL says software", {true, "opengl", true, "Some GPU"}, RenderPath::software},
      {"SDL's own software renderer", {true, "software", false, ""}, RenderPath::software},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_render_path(RendererChoice::automatic, c.probe), c.automatic) << c.what;
    EXPECT_EQ(choose_render_path(RendererChoice::software, c.probe), RenderPath::software) << c.what;
    // Forcing the GPU is expected to give gpu for llvmpipe too: a forced choice is not checked
    // against the probe.
    EXPECT_EQ(choose_render_path(RendererChoice::gpu, c.probe), RenderPath::gpu) << c.what;
  }
}

}  // namespace
}  // namespace wj
