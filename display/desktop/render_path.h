#pragma once
// Which way the window draws: on the CPU into the window's own pixels, or on the GPU.
//
// The GPU path pays only where a graphics card does the work; a renderer that rasterises in
// software (Mesa's llvmpipe, softpipe, swrast) does the GPU path's work on the CPU, many times
// over. So the automatic choice takes the GPU path only for an accelerated renderer that is not a
// software rasteriser.
#include <string>
#include <string_view>

#include "display/device_choices.h"

namespace wj {

enum class RenderPath { software, gpu };

// What a trial accelerated renderer reported; available false when none could be made.
struct GpuProbe {
  bool available = false;
  std::string driver;       // SDL's name for it: "opengl", "opengles2", ...
  bool software_flag = false;  // SDL itself says it renders in software
  std::string gl_renderer;  // GL_RENDERER for the GL drivers, else empty
};

// GL_RENDERER names a rasteriser that runs on the CPU.
bool is_software_rasteriser(std::string_view gl_renderer);

RenderPath choose_render_path(RendererChoice choice, const GpuProbe& probe);

}  // namespace wj
