#include "display/terminal/cell_diff.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace wj {
namespace {

// The glyphs a picture cell can be drawn with, in UTF-8, and which half each colour shows.
enum class Glyph : std::uint8_t { upper_half, lower_half, space, full_block };
// Each in a word of its own, so that it is copied as a whole word.
constexpr char glyph_bytes[][4] = {
    "\xE2\x96\x80",  // upper_half: U+2580, the upper half in the foreground, the lower in the background
    "\xE2\x96\x84",  // lower_half: U+2584, the lower half in the foreground, the upper in the background
    " ",             // space: both halves in the background
    "\xE2\x96\x88",  // full_block: U+2588, both halves in the foreground
};
constexpr std::size_t glyph_sizes[] = {3, 3, 1, 3};

// The most a cell can take: a cursor move to a row and column of five digits each (14 bytes), both
// colours in 24-bit (36 bytes) and a glyph (3 bytes, written as a word of 4).
constexpr std::size_t largest_cell_bytes = 64;

// Where a frame's bytes go: room made for them beforehand, largest_cell_bytes a cell, filled
// through a pointer and appended to the frame at once (appending to a string piece by piece costs more than working out the cells).
class Bytes {
 public:
  explicit Bytes(char* at) : at_(at) {}
  void put(char c) { *at_++ = c; }
  void put(const char* text, std::size_t size) {
    std::memcpy(at_, text, size);
    at_ += size;
  }
  // The first size bytes of a word; all four are written.
  void put_word(const char (&word)[4], std::size_t size) {
    std::memcpy(at_, word, 4);
    at_ += size;
  }
  void put_number(unsigned value) {
    at_ += digit_count(value);
    char* digit = at_;
    do {
      *--digit = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
  }
  void put_colour(TermColour colour, ColourDepth depth, bool background) {
    at_ = put_colour_parameters(colour, depth, background, at_);
  }
  char* end() const { return at_; }

 private:
  char* at_;
};

// CSI n final, n left out when 1.
void put_csi(unsigned n, char final_byte, Bytes& out) {
  out.put("\x1B[", 2);
  if (n != 1) out.put_number(n);
  out.put(final_byte);
}
std::size_t csi_size(unsigned n) { return 3 + (n != 1 ? digit_count(n) : 0); }

// CSI row;column H, the column left out when the first.
void put_position(int row, int column, Bytes& out) {
  out.put("\x1B[", 2);
  out.put_number(static_cast<unsigned>(row + 1));
  if (column != 0) {
    out.put(';');
    out.put_number(static_cast<unsigned>(column + 1));
  }
  out.put('H');
}
std::size_t position_size(int row, int column) {
  return 3 + digit_count(static_cast<unsigned>(row + 1)) +
         (column != 0 ? 1 + digit_count(static_cast<unsigned>(column + 1)) : 0);
}

// The shortest of the moves that fit: within the row relatively, else absolutely.
void move_cursor(TerminalPen& pen, int row, int column, Bytes& out) {
  if (pen.cursor_known && pen.row == row && pen.column == column) return;
  const bool same_row = pen.cursor_known && pen.row == row;
  const int from = pen.column;
  pen.cursor_known = true;
  pen.row = row;
  pen.column = column;
  if (same_row && column == 0) {
    out.put('\r');
    return;
  }
  if (same_row) {
    const auto n = static_cast<unsigned>(column > from ? column - from : from - column);
    if (csi_size(n) <= position_size(row, column)) {
      put_csi(n, column > from ? 'C' : 'D', out);
      return;
    }
  }
  put_position(row, column, out);
}

void set_colours(TerminalPen& pen, TermColour foreground, TermColour background, ColourDepth depth, Bytes& out) {
  const bool new_foreground = !pen.colours_known || pen.foreground != foreground;
  const bool new_background = !pen.colours_known || pen.background != background;
  if (!new_foreground && !new_background) return;
  out.put("\x1B[", 2);
  if (new_foreground) out.put_colour(foreground, depth, false);
  if (new_foreground && new_background) out.put(';');
  if (new_background) out.put_colour(background, depth, true);
  out.put('m');
  pen.colours_known = true;
  pen.foreground = foreground;
  pen.background = background;
}

// The bytes of the colour change from the pen to foreground and background, without writing them.
[[gnu::always_inline]] inline std::size_t colour_change_size(const TerminalPen& pen, TermColour foreground,
                                                             TermColour background, ColourDepth depth) {
  const bool new_foreground = !pen.colours_known || pen.foreground != foreground;
  const bool new_background = !pen.colours_known || pen.background != background;
  if (!new_foreground && !new_background) return 0;
  std::size_t size = 3;  // CSI and 'm'
  if (new_foreground) size += colour_parameters_size(foreground, depth, false);
  if (new_foreground && new_background) ++size;
  if (new_background) size += colour_parameters_size(background, depth, true);
  return size;
}

// A half of a cell as the diff weighs it: the colour chosen for it, the average it shows, and the
// squared distance from that average within which another colour serves it as well (the error of
// the colour chosen plus the tolerance). Worked out once a frame for each half to be written.
struct Half {
  TermColour wanted;
  Rgb mean;
  int allowed;
};

template <ColourDepth depth>
[[gnu::always_inline]] inline Half half_of(TermColour wanted, Rgb mean) {
  constexpr int tolerance_squared = colour_tolerance * colour_tolerance;
  // A half-block colour in 24-bit is its average itself: no error.
  if (depth == ColourDepth::direct && wanted != default_colour) return {wanted, mean, tolerance_squared};
  return {wanted, mean, colour_distance(mean, colour_value(wanted, depth)) + tolerance_squared};
}

// True when a half showing shown would visibly differ from the half wanted. In 16 colours a half
// is its place in a pattern of two colours (see dithered_ansi16): only that colour serves it.
template <ColourDepth depth>
[[gnu::always_inline]] inline bool half_differs(const Half& half, TermColour shown) {
  if (half.wanted == shown) return false;
  if (depth == ColourDepth::ansi16) return true;
  if (shown == default_colour || half.wanted == default_colour) return true;
  return colour_distance(half.mean, colour_value(shown, depth)) > half.allowed;
}

template <ColourDepth depth>
bool cell_differs(const Cell& wanted, const Cell& shown) {
  if (wanted.text != shown.text) return true;
  if (wanted.text != 0) return wanted.upper != shown.upper || wanted.lower != shown.lower;
  return half_differs<depth>(half_of<depth>(wanted.upper, wanted.upper_mean), shown.upper) ||
         half_differs<depth>(half_of<depth>(wanted.lower, wanted.lower_mean), shown.lower);
}

// The halves of a half-block cell to be written.
struct Halves {
  Half upper, lower;
};

constexpr int run_lookahead = 12;  // cells

// 2^16 / n rounded up, for the n halves of a run: (x * inverse) >> 16 is x / n for every x below
// 256 n while n is below 16, so the run's averages take no division.
constexpr int most_in_run = run_lookahead + 1;
static_assert(most_in_run < 16);
constexpr std::array<std::uint32_t, most_in_run + 1> inverses = [] {
  std::array<std::uint32_t, most_in_run + 1> values{};
  for (std::uint32_t n = 1; n <= most_in_run; ++n) values[n] = ((1u << 16) + n - 1) / n;
  return values;
}();

// The colour to set for a half of the cell written at position first of order: one that shows it
// and a half of as many of the next cells to be written as it can (the average of their averages,
// while that shows each of them within the tolerance), so that they keep it in force.
template <ColourDepth depth>
TermColour run_colour(const std::vector<Halves>& order, std::size_t first, const Half& half) {
  if (depth == ColourDepth::ansi16) return half.wanted;  // a half of a pattern has its one colour
  // Each half joined, with the squared distance within which a colour still shows it.
  const Half* members[most_in_run];
  members[0] = &half;
  int count = 1;
  unsigned red = half.mean.red, green = half.mean.green, blue = half.mean.blue;
  TermColour colour = half.wanted;
  const std::size_t end = std::min(order.size(), first + run_lookahead + 1);
  for (std::size_t j = first + 1; j < end; ++j) {
    bool joined = false;
    for (const Half* next : {&order[j].upper, &order[j].lower}) {
      // No colour shows both this half and the first one when they are further apart than the
      // sum of their reaches ((a + b)^2 <= 2 (a^2 + b^2)): that one is passed over unweighed.
      if (colour_distance(next->mean, half.mean) > 2 * (next->allowed + half.allowed)) continue;
      const unsigned n = static_cast<unsigned>(count) + 1, inverse = inverses[n];
      const Rgb mean{static_cast<std::uint8_t>((red + next->mean.red + n / 2) * inverse >> 16),
                     static_cast<std::uint8_t>((green + next->mean.green + n / 2) * inverse >> 16),
                     static_cast<std::uint8_t>((blue + next->mean.blue + n / 2) * inverse >> 16)};
      const TermColour candidate = quantise_colour(mean, depth);
      const Rgb shown = depth == ColourDepth::direct ? mean : colour_value(candidate, depth);
      bool serves_all = colour_distance(next->mean, shown) <= next->allowed;
      for (int m = 0; m < count && serves_all; ++m) serves_all = colour_distance(members[m]->mean, shown) <= members[m]->allowed;
      if (!serves_all) continue;
      members[count++] = next;
      red += next->mean.red;
      green += next->mean.green;
      blue += next->mean.blue;
      colour = candidate;
      joined = true;
      break;
    }
    if (!joined) break;
  }
  return colour;
}

// A way to draw a cell: the glyph and the colours it needs in force.
struct Drawing {
  Glyph glyph;
  TermColour foreground, background;
};

// Which of the colours in force show each half of a cell within the tolerance.
struct Served {
  bool upper_by_foreground, upper_by_background, lower_by_foreground, lower_by_background;
};

template <ColourDepth depth>
Served served_by_pen(const Halves& cell, const TerminalPen& pen) {
  if (!pen.colours_known) return {false, false, false, false};
  return {!half_differs<depth>(cell.upper, pen.foreground), !half_differs<depth>(cell.upper, pen.background),
          !half_differs<depth>(cell.lower, pen.foreground), !half_differs<depth>(cell.lower, pen.background)};
}

// The cheapest way to draw a half-block cell over the colours in force: a colour in force is kept
// for a half whenever it shows that half within the tolerance, and the glyph is chosen (upper or
// lower half block, a space or a full block when one colour serves both halves) so that as few
// colours as possible change. upper and lower: the colours to set for the halves the colours in
// force do not serve. Ties go to the upper half block, then the lower, the space, the block.
template <ColourDepth depth>
Drawing choose_drawing(const Halves& cell, TermColour upper, TermColour lower, const TerminalPen& pen,
                       const Served& served) {
  const TermColour foreground = pen.foreground, background = pen.background;
  Drawing candidates[4];
  int count = 0;
  candidates[count++] = {Glyph::upper_half, served.upper_by_foreground ? foreground : upper,
                         served.lower_by_background ? background : lower};
  candidates[count++] = {Glyph::lower_half, served.lower_by_foreground ? foreground : lower,
                         served.upper_by_background ? background : upper};
  // One colour for both halves: the one in force, or either half's own (a colour in force only
  // when it is known).
  const auto serves_both = [&](TermColour colour, TermColour in_force) {
    return colour != default_colour && (colour != in_force || pen.colours_known) &&
           !half_differs<depth>(cell.upper, colour) && !half_differs<depth>(cell.lower, colour);
  };
  const auto one_colour = [&](bool served_by_pen, TermColour in_force, TermColour& colour) {
    if (served_by_pen && in_force != default_colour) {
      colour = in_force;
    } else if (serves_both(upper, in_force)) {
      colour = upper;
    } else if (serves_both(lower, in_force)) {
      colour = lower;
    } else {
      return false;
    }
    return true;
  };
  TermColour colour = default_colour;
  if (one_colour(served.upper_by_background && served.lower_by_background, background, colour)) {
    candidates[count++] = {Glyph::space, foreground, colour};
  }
  if (one_colour(served.upper_by_foreground && served.lower_by_foreground, foreground, colour)) {
    candidates[count++] = {Glyph::full_block, colour, background};
  }
  Drawing best = candidates[0];
  std::size_t best_size = std::string::npos;
  for (int i = 0; i < count; ++i) {
    const Drawing& d = candidates[i];
    const std::size_t size =
        colour_change_size(pen, d.foreground, d.background, depth) + glyph_sizes[static_cast<int>(d.glyph)];
    if (size < best_size) {
      best = d;
      best_size = size;
    }
  }
  return best;
}

// Writes the cell as drawing and notes in shown what the terminal shows now.
void draw_cell(const Cell& cell, const Drawing& drawing, TerminalPen& pen, ColourDepth depth, Cell& shown,
               Bytes& out) {
  set_colours(pen, drawing.foreground, drawing.background, depth, out);
  out.put_word(glyph_bytes[static_cast<int>(drawing.glyph)], glyph_sizes[static_cast<int>(drawing.glyph)]);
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

// What a frame is worked out in, kept from one frame to the next so that a frame allocates and
// clears nothing: the cells to be written, the half-block cells among them in the order written,
// and room for the bytes (written before they are read, so never cleared).
struct FrameScratch {
  std::vector<int> positions;
  std::vector<Halves> order;
  std::unique_ptr<char[]> room;
  std::size_t room_size = 0;

  char* room_for(std::size_t size) {
    if (size > room_size) {
      room = std::make_unique_for_overwrite<char[]>(size);
      room_size = size;
    }
    return room.get();
  }
};

template <ColourDepth depth>
bool append_frame_at(const CellGrid& wanted, CellGrid& shown, TerminalPen& pen, std::string& out) {
  thread_local FrameScratch scratch;
  std::vector<int>& positions = scratch.positions;
  std::vector<Halves>& order = scratch.order;
  positions.clear();
  order.clear();
  // A frame leaves every cell shown as wanted (within the tolerance): brought to the render before
  // this one, shown needs nothing for the cells that render left as they are.
  const bool matched_before = wanted.previous_render != 0 && shown.matched == wanted.previous_render &&
                              wanted.unchanged.size() == wanted.cells.size();
  shown.matched = wanted.render;
  for (int i = 0; i < static_cast<int>(wanted.cells.size()); ++i) {
    if (matched_before && wanted.unchanged[static_cast<std::size_t>(i)]) continue;
    const Cell& cell = wanted.cells[static_cast<std::size_t>(i)];
    const Cell& seen = shown.cells[static_cast<std::size_t>(i)];
    if (cell.text != 0) {
      if (cell_differs<depth>(cell, seen)) positions.push_back(i);
      continue;
    }
    // The halves are weighed once, for the comparison and for the writing. Field by field: a
    // Halves put together on the stack and copied stalls on its narrow parts.
    Halves& halves = order.emplace_back();
    halves.upper = half_of<depth>(cell.upper, cell.upper_mean);
    halves.lower = half_of<depth>(cell.lower, cell.lower_mean);
    if (seen.text == 0 && !half_differs<depth>(halves.upper, seen.upper) &&
        !half_differs<depth>(halves.lower, seen.lower)) {
      order.pop_back();
      continue;
    }
    positions.push_back(i);
  }
  if (positions.empty()) return false;
  char* const room = scratch.room_for(std::strlen(begin_synchronized_update) + std::strlen(end_synchronized_update) +
                                      positions.size() * largest_cell_bytes);
  Bytes bytes(room);
  bytes.put(begin_synchronized_update, std::strlen(begin_synchronized_update));
  std::size_t next_half_block = 0;
  for (const int i : positions) {
    const int row = i / wanted.columns, column = i % wanted.columns;
    const Cell& cell = wanted.cells[static_cast<std::size_t>(i)];
    Cell& seen = shown.cells[static_cast<std::size_t>(i)];
    move_cursor(pen, wanted.top + row, wanted.left + column, bytes);
    if (cell.text == 0) {
      const std::size_t k = next_half_block++;
      const Served served = served_by_pen<depth>(order[k], pen);
      // A half that a colour in force serves keeps it; only the others look ahead for a colour.
      const TermColour upper = served.upper_by_foreground || served.upper_by_background
                                   ? order[k].upper.wanted
                                   : run_colour<depth>(order, k, order[k].upper);
      const TermColour lower = served.lower_by_foreground || served.lower_by_background
                                   ? order[k].lower.wanted
                                   : run_colour<depth>(order, k, order[k].lower);
      draw_cell(cell, choose_drawing<depth>(order[k], upper, lower, pen, served), pen, depth, seen, bytes);
    } else {
      set_colours(pen, cell.upper, cell.lower, depth, bytes);
      bytes.put(cell.text);
      seen = cell;
    }
    if (column + 1 < wanted.columns) {
      ++pen.column;
    } else {
      pen.cursor_known = false;  // at the terminal's last column it may wrap or not: say where next time
    }
  }
  bytes.put(end_synchronized_update, std::strlen(end_synchronized_update));
  out.append(room, static_cast<std::size_t>(bytes.end() - room));
  return true;
}

}  // namespace

bool needs_rewrite(const Cell& wanted, const Cell& shown, ColourDepth depth) {
  switch (depth) {
    case ColourDepth::direct: return cell_differs<ColourDepth::direct>(wanted, shown);
    case ColourDepth::indexed256: return cell_differs<ColourDepth::indexed256>(wanted, shown);
    case ColourDepth::ansi16: return cell_differs<ColourDepth::ansi16>(wanted, shown);
  }
  return true;
}

// Each depth has a writer of its own, so that the colour comparisons of its inner loops are made
// for that depth alone.
bool append_frame(const CellGrid& wanted, CellGrid& shown, TerminalPen& pen, ColourDepth depth, std::string& out) {
  switch (depth) {
    case ColourDepth::direct: return append_frame_at<ColourDepth::direct>(wanted, shown, pen, out);
    case ColourDepth::indexed256: return append_frame_at<ColourDepth::indexed256>(wanted, shown, pen, out);
    case ColourDepth::ansi16: return append_frame_at<ColourDepth::ansi16>(wanted, shown, pen, out);
  }
  return false;
}

void append_clear_screen(const CellGrid& wanted, CellGrid& shown, TerminalPen& pen, std::string& out) {
  out += reset_and_clear_screen;
  shown.place(wanted.left, wanted.top, wanted.columns, wanted.rows);
  pen.colours_known = true;
  pen.foreground = default_colour;
  pen.background = default_colour;
  pen.cursor_known = false;
}

}  // namespace wj
