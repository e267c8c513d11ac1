#pragma once
// Drawing one frame of palette indices in a window, sharp at 4:3 and letterboxed in black, laid
// out in the window's real pixels. Two ways, one interface:
//
// - the software screen scales on the CPU straight into the window's own pixels (SDL's window
//   surface) in one pass, draws the black bars only after the size changed or the window was
//   exposed, and hands the display server only the parts of the picture that changed;
// - the GPU screen uploads the source once into a streaming texture, scales it by whole numbers
//   with nearest filtering into a target texture, then linearly down to the shown size, and
//   presents with vsync.
// Both give the pixels SharpScaler defines (the GPU's own rounding aside).
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "display/desktop/colour_table.h"
#include "display/desktop/layout.h"
#include "display/desktop/render_path.h"

namespace wj {

struct IndexedFrame {
  const std::uint8_t* indices;  // size.height rows of pitch bytes
  std::size_t pitch;
  Size size;
  const ColourTable* colours;  // built for the screen's layout()
};

class WindowScreen {
 public:
  virtual ~WindowScreen() = default;
  // The byte layout the frame's colour table must have.
  virtual PixelLayout layout() const = 0;
  // Draws and shows the frame; false when the window cannot be drawn in just now.
  virtual bool show(const IndexedFrame& frame) = 0;
  // Every window event, before the next show: exposure, size changes, lost GPU resources.
  virtual void take_event(const SDL_WindowEvent&) {}
  virtual void take_render_reset() {}
};

// Both throw std::runtime_error when the window cannot be drawn in that way.
std::unique_ptr<WindowScreen> open_software_screen(SDL_Window* window);
std::unique_ptr<WindowScreen> open_gpu_screen(SDL_Window* window);

// Makes a trial accelerated renderer on a hidden window and reports what it is; the video system
// must be started. For the GPU screen of a window afterwards, SDL is told to use the same driver.
GpuProbe probe_gpu();

}  // namespace wj
