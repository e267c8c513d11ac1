#pragma once
// What a terminal says about itself, and the graphics it is drawn with.
//
// At start the device writes detection_queries: a kitty graphics query, the number of sixel colour
// registers (XTSMGRAPHICS), the text area's and a cell's size in pixels (CSI 14 t, CSI 16 t), the
// terminal's name and version (XTVERSION), a cell's size in points as terminals with OSC 1337
// inline images tell it (ReportCellSize), and last the primary device attributes, which every
// terminal answers, so the answers are complete once those come. A
// terminal that knows none of the others ignores them: nothing shows. AnswerReader takes the
// bytes the terminal sends, keeps the answers and hands on every other byte (keys typed meanwhile)
// as it came. choose_graphics picks the mode from the setting and the answers. Pure: no I/O.
#include <cstdint>
#include <string>
#include <string_view>

#include "display/terminal/terminal.h"

namespace wj {

enum class Graphics : std::uint8_t { cells, kitty, sixel, iterm };

inline constexpr const char* detection_queries =
    "\x1B_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1B\\"  // kitty: a 1 x 1 image, checked, not kept
    "\x1B[?1;1;0S"                                 // sixel colour registers
    "\x1B[14t"                                     // text area in pixels
    "\x1B[16t"                                     // a cell in pixels
    "\x1B[>q"                                      // name and version
    "\x1B]1337;ReportCellSize\x1B\\"              // a cell in points, where OSC 1337 is known
    "\x1B[c";                                      // primary device attributes

// The size queries alone, asked again once the terminal has been resized; at start with the
// device attributes last, as above.
inline constexpr const char* cell_size_queries = "\x1B[14t\x1B[16t";
inline constexpr const char* size_queries = "\x1B[14t\x1B[16t\x1B[c";

struct TerminalAnswers {
  bool complete = false;       // the device attributes came
  bool kitty_graphics = false;  // the kitty query was answered OK
  bool sixel = false;          // attribute 4 among the device attributes
  int colour_registers = 0;    // 0 when not told
  int pixel_width = 0, pixel_height = 0;  // of the text area; 0 when not told
  int cell_width = 0, cell_height = 0;    // of a cell; 0 when not told
  bool inline_images = false;             // ReportCellSize was answered: OSC 1337 is known
  std::string terminal_name;              // as XTVERSION tells it, e.g. "WezTerm 20240203-110809-5046fc22"
};

class AnswerReader {
 public:
  // Takes one byte; appends to passed the bytes that are not part of an answer.
  void feed(std::uint8_t byte, std::string& passed);
  // Input has paused: a sequence begun is no answer; its bytes are handed on.
  void flush(std::string& passed);
  // True while a sequence begun waits for more bytes.
  bool pending() const { return state_ != State::ground; }
  const TerminalAnswers& answers() const { return answers_; }

 private:
  void read_csi_answer(std::string& passed);
  void read_string_answer(const std::string& body, std::string& passed);
  void read_points(const std::string& numbers);

  enum class State : std::uint8_t { ground, escape, csi, string, string_escape };
  State state_ = State::ground;
  std::string sequence_;  // the bytes of the sequence so far, from ESC
  TerminalAnswers answers_;
};

inline constexpr int fewest_sixel_registers = 256;  // the picture's own palette must fit

// Terminals that show OSC 1337 inline images, by the first word of their XTVERSION answer.
inline constexpr std::string_view inline_image_terminals[] = {"iTerm2", "WezTerm", "mintty"};

// The terminal answered ReportCellSize, or named itself as one of inline_image_terminals.
bool shows_inline_images(const TerminalAnswers& answers);

// The graphics to draw with: the mode the setting names (inside tmux too: naming it asks for
// passthrough), otherwise half blocks inside tmux, and elsewhere pixels when the terminal has
// them: kitty first, then OSC 1337 inline images, then sixel when it has room for the palette (registers told and at least
// fewest_sixel_registers, or not told) and its size in pixels is known.
Graphics choose_graphics(GraphicsChoice setting, const TerminalAnswers& answers, bool inside_tmux,
                         bool pixel_size_known);

}  // namespace wj
