#pragma once
// The bytes that bring a terminal from the cells it shows to the cells wanted.
//
// Only cells that differ visibly are written: a half block keeps a colour it shows while that
// colour is within colour_tolerance of the block's average (beyond the error of the best colour),
// so colours that drift by a shade between frames cost nothing and values on the edge between two
// palette colours do not flicker (in 16 colours a half is its place in a pattern and keeps only
// that colour). A cell written is a cursor move when the cursor is not already
// there (the shortest of the moves that fit), a colour change when the colours in force do not
// serve it, then the glyph. The same tolerance saves colour changes: a colour in force is kept
// for a half it shows within the tolerance; the glyph (upper or lower half block, space, full
// block) is the one that changes the fewest colours; and a colour that must change is set to the
// average of the halves of the next cells written that it can serve, so they keep it. A frame
// with changes is wrapped in the synchronized-update sequences (private mode 2026);
// a frame without changes is no bytes at all. A frame leaves every cell shown as wanted within the
// tolerance, so when shown was brought to the render before wanted's (CellGrid's render numbers),
// the cells that render left as they were are passed over unseen. Pure: the caller writes the bytes.
#include <string>

#include "display/terminal/cells.h"
#include "display/terminal/colour.h"

namespace wj {

// What the terminal is known to be at: cursor position (0-based) and the colours in force.
struct TerminalPen {
  bool cursor_known = false;  // false after writing the last column (pending wrap) or at start
  int row = 0, column = 0;
  bool colours_known = false;
  TermColour foreground = default_colour, background = default_colour;
};

// Of 255, as a distance in RGB (the square root of the summed squares of the components'
// differences): about 5 % of a component's range. What it trades, bytes against colour error, is
// in docs/speed.md.
inline constexpr int colour_tolerance = 12;

// True when the terminal showing shown would visibly differ from wanted.
bool needs_rewrite(const Cell& wanted, const Cell& shown, ColourDepth depth);

inline constexpr const char* begin_synchronized_update = "\x1B[?2026h";
inline constexpr const char* end_synchronized_update = "\x1B[?2026l";
// The colours back to the default, then the whole screen cleared.
inline constexpr const char* reset_and_clear_screen = "\x1B[0m\x1B[2J";

// Appends the bytes for the cells of wanted that differ from shown, and makes shown equal wanted.
// Both grids have the same size and place. Returns false, appending nothing, when no cell differs.
bool append_frame(const CellGrid& wanted, CellGrid& shown, TerminalPen& pen, ColourDepth depth, std::string& out);

// Appends a reset of the colours and a clear of the whole screen; shown becomes blank cells of
// wanted's size and place.
void append_clear_screen(const CellGrid& wanted, CellGrid& shown, TerminalPen& pen, std::string& out);

}  // namespace wj
