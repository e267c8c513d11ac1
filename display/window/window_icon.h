#pragma once
// The window's icon, for taskbars and window switchers: the PNG files the package installs
// (docs/icons, 16 to 256 pixels), built into the program and decoded with libspng when the window
// opens, so the window needs no file at run time and shows the very icons the desktop entry names.
#include <SDL.h>

#include <cstddef>
#include <vector>

namespace wj {

struct IconFile {
  const unsigned char* png;
  std::size_t size;
};

// Every size of the icon, as built in.
const std::vector<IconFile>& icon_files();

// Gives the window every size of the icon (through SDL, and on X11 all of them in _NET_WM_ICON);
// a file that does not decode is left out.
void set_window_icon(SDL_Window* window);

}  // namespace wj
