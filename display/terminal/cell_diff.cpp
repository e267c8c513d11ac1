#include "display/terminal/cell_diff.h"

namespace wj {
namespace {

constexpr const char* half_block = "\xE2\x96\x80";  // U+2580 UPPER HALF BLOCK in UTF-8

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
      move_cursor(pen, wanted.top + row, wanted.left + column, out);
      set_colours(pen, cell.upper, cell.lower, depth, out);
      if (cell.text == 0) {
        out += half_block;
      } else {
        out += cell.text;
      }
      seen = cell;
      if (column + 1 < wanted.columns) {
        ++pen.column;
      } else {
        pen.cursor_known = false;  // at the terminal's last column it may wrap or not: say where next time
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

void append_clear_screen(const CellGrid& wanted, CellGrid& shown, TerminalPen& pen, std::string& out) {
  out += "\x1B[0m\x1B[2J";
  shown.place(wanted.left, wanted.top, wanted.columns, wanted.rows);
  pen.colours_known = true;
  pen.foreground = default_colour;
  pen.background = default_colour;
  pen.cursor_known = false;
}

}  // namespace wj
