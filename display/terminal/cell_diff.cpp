#include "display/terminal/cell_diff.h"

#include <algorithm>
#include <cstdint>
#include <vector>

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

// A half of a cell to be written: the colour chosen for it and the average it shows.
struct Half {
  TermColour wanted;
  Rgb mean;
};

constexpr int run_lookahead = 12;  // cells

// The colour to set for a half of the cell written at position first of order: one that shows it
// and a half of as many of the next cells to be written as it can (the average of their averages,
// while that shows each of them within the tolerance), so that they keep it in force.
TermColour run_colour(const std::vector<const Cell*>& order, std::size_t first, Half half, ColourDepth depth) {
  // Each half joined, with the squared distance within which a colour still shows it.
  struct Member {
    Rgb mean;
    int allowed;
  };
  const auto member_of = [depth](Half h) {
    return Member{h.mean, colour_distance(h.mean, colour_value(h.wanted, depth)) + colour_tolerance * colour_tolerance};
  };
  Member members[run_lookahead + 1];
  members[0] = member_of(half);
  int count = 1;
  int red = half.mean.red, green = half.mean.green, blue = half.mean.blue;
  TermColour colour = half.wanted;
  const std::size_t end = std::min(order.size(), first + run_lookahead + 1);
  for (std::size_t j = first + 1; j < end; ++j) {
    bool joined = false;
    for (const Half next : {Half{order[j]->upper, order[j]->upper_mean}, Half{order[j]->lower, order[j]->lower_mean}}) {
      const int n = count + 1;
      const Rgb mean{static_cast<std::uint8_t>((red + next.mean.red + n / 2) / n),
                     static_cast<std::uint8_t>((green + next.mean.green + n / 2) / n),
                     static_cast<std::uint8_t>((blue + next.mean.blue + n / 2) / n)};
      const TermColour candidate = quantise_colour(mean, depth);
      const Rgb shown = colour_value(candidate, depth);
      const Member joining = member_of(next);
      bool serves_all = colour_distance(joining.mean, shown) <= joining.allowed;
      for (int m = 0; m < count && serves_all; ++m) serves_all = colour_distance(members[m].mean, shown) <= members[m].allowed;
      if (!serves_all) continue;
      members[count++] = joining;
      red += next.mean.red;
      green += next.mean.green;
      blue += next.mean.blue;
      colour = candidate;
      joined = true;
      break;
    }
    if (!joined) break;
  }
  return colour;
}

// The cheapest way to draw a half-block cell over the colours in force: a colour in force is kept
// for a half whenever it shows that half within the tolerance, and the glyph is chosen (upper or
// lower half block, a space or a full block when one colour serves both halves) so that as few
// colours as possible change. upper and lower: the colours to set for the halves the colours in
// force do not serve. Ties go to the upper half block, then the lower, the space, the block.
Drawing choose_drawing(const Cell& cell, TermColour upper, TermColour lower, const TerminalPen& pen,
                       ColourDepth depth) {
  const auto serves = [&](TermColour shown, TermColour wanted, Rgb mean) {
    return pen.colours_known && !half_differs(wanted, mean, shown, depth);
  };
  // The colour in force when it serves the half, else the one chosen for the half.
  const auto upper_by = [&](TermColour in_force) { return serves(in_force, cell.upper, cell.upper_mean) ? in_force : upper; };
  const auto lower_by = [&](TermColour in_force) { return serves(in_force, cell.lower, cell.lower_mean) ? in_force : lower; };
  Drawing candidates[8];
  int count = 0;
  candidates[count++] = {Glyph::upper_half, upper_by(pen.foreground), lower_by(pen.background)};
  candidates[count++] = {Glyph::lower_half, lower_by(pen.foreground), upper_by(pen.background)};
  // One colour for both halves: the one in force, or either half's own.
  const auto serves_both = [&](TermColour colour) {
    return !half_differs(cell.upper, cell.upper_mean, colour, depth) &&
           !half_differs(cell.lower, cell.lower_mean, colour, depth);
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
  std::vector<const Cell*> order;  // the half-block cells to be written, in the order written
  std::vector<int> positions;
  for (int i = 0; i < static_cast<int>(wanted.cells.size()); ++i) {
    const Cell& cell = wanted.cells[static_cast<std::size_t>(i)];
    if (!needs_rewrite(cell, shown.cells[static_cast<std::size_t>(i)], depth)) continue;
    positions.push_back(i);
    if (cell.text == 0) order.push_back(&cell);
  }
  if (positions.empty()) return false;
  out += begin_synchronized_update;
  std::size_t next_half_block = 0;
  for (const int i : positions) {
    const int row = i / wanted.columns, column = i % wanted.columns;
    const Cell& cell = wanted.cells[static_cast<std::size_t>(i)];
    Cell& seen = shown.cells[static_cast<std::size_t>(i)];
    move_cursor(pen, wanted.top + row, wanted.left + column, out);
    if (cell.text == 0) {
      const std::size_t k = next_half_block++;
      // A half that a colour in force serves keeps it; only the others look ahead for a colour.
      const auto colour_for = [&](Half half) {
        const bool kept = pen.colours_known && (!half_differs(half.wanted, half.mean, pen.foreground, depth) ||
                                                !half_differs(half.wanted, half.mean, pen.background, depth));
        return kept ? half.wanted : run_colour(order, k, half, depth);
      };
      const TermColour upper = colour_for({cell.upper, cell.upper_mean});
      const TermColour lower = colour_for({cell.lower, cell.lower_mean});
      draw_cell(cell, choose_drawing(cell, upper, lower, pen, depth), pen, depth, seen, out);
    } else {
      set_colours(pen, cell.upper, cell.lower, depth, out);
      out += cell.text;
      seen = cell;
    }
    if (column + 1 < wanted.columns) {
      ++pen.column;
    } else {
      pen.cursor_known = false;  // at the terminal's last column it may wrap or not: say where next time
    }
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
