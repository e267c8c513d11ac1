#pragma once
// What the window and the saver need of X11 that SDL does not give: ending cleanly when the display
// goes, hearing when the window is wholly covered, and a title beyond ASCII. Each does nothing when
// the window is not on X11. (Fullscreen under any window manager: fullscreen.h.)
#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wj {

// The exit status of a process that lost its display.
inline constexpr int lost_display_status = 3;

// From now on a lost connection to the X server (the server gone, or the client killed from it)
// writes one line naming the display to standard error and ends the process with `status`.
// Xlib ends the process after its handler in any case; this only puts the program's words to it.
void end_on_lost_display(int status);

// The window reports being wholly covered or uncovered as SDL_SYSWMEVENTs...
void watch_visibility(SDL_Window* window);
// ...which this reads: true wholly covered, false partly or not at all; nothing for other events.
std::optional<bool> fully_obscured(const SDL_Event& event);

// Sets the title through SDL and, on X11, also as the window manager reads it: the UTF-8 title
// (_NET_WM_NAME) and its Latin-1 form (WM_NAME, other characters as '-'). SDL leaves both wrong for
// a title beyond ASCII when the program runs in the C locale.
void set_window_title(SDL_Window* window, const std::string& utf8);

// An icon of one size, 8-bit RGBA, row by row.
struct IconImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};
// Every size of the icon in _NET_WM_ICON, which SDL sets to one size only.
void set_window_icons(SDL_Window* window, const std::vector<IconImage>& images);

// Why the X display of that name cannot be opened ("" when it can).
std::string why_display_unreachable(const char* name);

}  // namespace wj
