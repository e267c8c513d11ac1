#include "display/terminal/cell_diff.h"

#include <cstdint>

namespace wj {
namespace {

// The glyphs a picture cell can be drawn with, in UTF-8, and which half each colour shows.
enum class Glyph : std::uint8_t { upper_half, lower_half, space, full_block };
constexpr const char* glyph_bytes[] = {
    "\xE2\x96\x80",  // upper_half: U+2580, the upper half in the foreground, the lower in the background
    "\xE2\x96\x84",  // lower_half: U+2584, the lower half in the foreground, the upper in the background
    " ",             // space: both halves in the background
    "\xE2\x96\x88",  // full_block: U+2588, both halves in the foreground
};

void append_csi(unsigned n, char final_byte, std::string& out) {
  out += "\x1B[";
  if (n != 1) append_number(n, out);
  out += final_byte;
}

void append_position(int row, int column, std::string& out) {
  out += "\x1B[";
  append_number(static_cast<unsigned>(row + 1), out);
  if (column != 0) {
    out += ';';
    append_number(static_cast<unsigned>(column + 1), out);
  }
  out += 'H';
}

void move_cursor(TerminalPen& pen, int row, int column, std::string& out) {
  if (pen.cursor_known && pen.row == row && pen.column == column) return;
  std::string absolute;
  append_position(row, column, absolute);
  std::string relative;
  if (pen.cursor_known && pen.row == row) {
    if (column > pen.column) {
      append_csi(static_cast<unsigned>(column - pen.column), 'C', relative);
    } else if (column == 0) {
      relative = "\r";
    } else {
      append_csi(static_cast<unsigned>(pen.column - column), 'D', relative);
    }
  }
  out += !relative.empty() && relative.size() <= absolute.size() ? relative : absolute;
  pen.cursor_known = true;
  pen.row = row;
  pen.column = column;
}

void set_colours(TerminalPen& pen, TermColour foreground, TermColour background, ColourDepth depth,
                 std::string& out) {
  const bool new_foreground = !pen.colours_known || pen.foreground != foreground;
  const bool new_background = !pen.colours_known || pen.background != background;
  if (!new_foreground && !new_background) return;
  out += "\x1B[";
  if (new_foreground) append_colour_parameters(foreground, depth, false, out);
  if (new_foreground && new_background) out += ';';
  if (new_background) append_colour_parameters(background, depth, true, out);
  out += 'm';
  pen.colours_known = true;
  pen.foreground = foreground;
  pen.background = background;
}

bool half_differs(TermColour wanted, Rgb mean, TermColour shown, ColourDepth depth) {
  if (wanted == shown) return false;
  if (shown == default_colour || wanted == default_colour) return true;
  return colour_distance(mean, colour_value(shown, depth)) >
         colour_distance(mean, colour_value(wanted, depth)) + colour_tolerance * colour_tolerance;
}


// A way to draw a cell: the glyph and the colours it needs in force.
struct Drawing {
  Glyph glyph;
  TermColour foreground, background;
};

// The bytes of the colour change from the pen to foreground and background, without writing them.
std::size_t colour_change_size(const TerminalPen& pen, TermColour foreground, TermColour background,
                               ColourDepth depth) {
  TerminalPen scratch_pen = pen;
  std::string scratch;
  set_colours(scratch_pen, foreground, background, depth, scratch);
  return scratch.size();
}

// The cheapest way to draw a half-block cell over the colours in force: a colour in force is kept
// for a half whenever it shows that half within the tolerance, and the glyph is chosen (upper or
// lower half block, a space or a full block when one colour serves both halves) so that as few
// colours as possible change. Ties go to the upper half block, then the lower, the space, the block.
Drawing choose_drawing(const Cell& cell, const TerminalPen& pen, ColourDepth depth) {
  const auto serves = [&](TermColour shown, TermColour wanted, Rgb mean) {
    return pen.colours_known && !half_differs(wanted, mean, shown, depth);
  };
  const auto keep_or = [&](TermColour in_force, TermColour wanted, Rgb mean) {
    return serves(in_force, wanted, mean) ? in_force : wanted;
  };
  const TermColour upper = cell.upper, lower = cell.lower;
  Drawing candidates[8];
  int count = 0;
  candidates[count++] = {Glyph::upper_half, keep_or(pen.foreground, upper, cell.upper_mean),
                         keep_or(pen.background, lower, cell.lower_mean)};
  candidates[count++] = {Glyph::lower_half, keep_or(pen.foreground, lower, cell.lower_mean),
                         keep_or(pen.background, upper, cell.upper_mean)};
  // One colour for both halves: the one in force, or either half's own.
  const auto serves_both = [&](TermColour colour) {
    return !half_differs(upper, cell.upper_mean, colour, depth) && !half_differs(lower, cell.lower_mean, colour, depth);
  };
  for (const TermColour colour : {pen.background, upper, lower}) {
    if (colour != default_colour && (colour != pen.background || pen.colours_known) && serves_both(colour)) {
      candidates[count++] = {Glyph::space, pen.foreground, colour};
      break;
    }
  }
  for (const TermColour colour : {pen.foreground, upper, lower}) {
    if (colour != default_colour && (colour != pen.foreground || pen.colours_known) && serves_both(colour)) {
      candidates[count++] = {Glyph::full_block, colour, pen.background};
      break;
    }
  }
  Drawing best = candidates[0];
  std::size_t best_size = std::string::npos;
  for (int i = 0; i < count; ++i) {
    const Drawing& d = candidates[i];
    const std::size_t size = colour_change_size(pen, d.foreground, d.background, depth) +
                             std::char_traits<char>::length(glyph_bytes[static_cast<int>(d.glyph)]);
    if (size < best_size) {
      best = d;
      best_size = size;
    }
  }
  return best;
}

// Writes the cell as drawing and notes in shown what the terminal shows now.
void draw_cell(const Cell& cell, const Drawing& drawing, TerminalPen& pen, ColourDepth depth, Cell& shown,
               std::string& out) {
  set_colours(pen, drawing.foreground, drawing.background, depth, out);
  out += glyph_bytes[static_cast<int>(drawing.glyph)];
  shown = cell;
  switch (drawing.glyph) {
    case Glyph::upper_half:
      shown.upper = drawing.foreground;
      shown.lower = drawing.background;
      break;
    case Glyph::lower_half:
      shown.upper = drawing.background;
      shown.lower = drawing.foreground;
      break;
    case Glyph::space: shown.upper = shown.lower = drawing.background; break;
    case Glyph::full_block: shown.upper = shown.lower = drawing.foreground; break;
  }
}

}  // namespace

bool needs_rewrite(const Cell& wanted, const Cell& shown, ColourDepth depth) {
  if (wanted.text != shown.text) return true;
  if (wanted.text != 0) return wanted.upper != shown.upper || wanted.lower != shown.lower;
  return half_differs(wanted.upper, wanted.upper_mean, shown.upper, depth) ||
         half_differs(wanted.lower, wanted.lower_mean, shown.lower, depth);
}

bool append_frame(const CellGrid& wanted, CellGrid& shown, TerminalPen& pen, ColourDepth depth, std::string& out) {
  const std::size_t start = out.size();
  out += begin_synchronized_update;
  bool changed = false;
  for (int row = 0; row < wanted.rows; ++row) {
    for (int column = 0; column < wanted.columns; ++column) {
      const Cell& cell = wanted.at(column, row);
      Cell& seen = shown.at(column, row);
      if (!needs_rewrite(cell, seen, depth)) continue;
      changed = true;
      move_cursor(pen, row, column, out);
      if (cell.text == 0) {
        draw_cell(cell, choose_drawing(cell, pen, depth), pen, depth, seen, out);
      } else {
        set_colours(pen, cell.upper, cell.lower, depth, out);
        out += cell.text;
        seen = cell;
      }
      if (column + 1 < wanted.columns) {
        ++pen.column;
      } else {
        pen.cursor_known = false;  // the terminal may now wrap or not: say where next time
      }
    }
  }
  if (!changed) {
    out.resize(start);
    return false;
  }
  out += end_synchronized_update;
  return true;
}

void append_clear_screen(int columns, int rows, CellGrid& shown, TerminalPen& pen, std::string& out) {
  out += "\x1B[0m\x1B[2J";
  shown.resize(columns, rows);
  pen.colours_known = true;
  pen.foreground = default_colour;
  pen.background = default_colour;
  pen.cursor_known = false;
}

}  // namespace wj
