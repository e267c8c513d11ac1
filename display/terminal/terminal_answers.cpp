/*
 * Separates a terminal's answers from the other bytes of its input and picks a way of drawing from
 * them. AnswerReader gathers a possible sequence in sequence_, with state_ telling which kind it
 * is. Once it ends, it is either recorded in answers_ and dropped, or handed on unchanged through
 * flush, so key sequences such as arrows come out whole and in order. choose_graphics works from
 * the collected answers and touches no reader state.
 */
#include "display/terminal/terminal_answers.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace wj {
namespace {

constexpr std::uint8_t escape = 0x1B;
constexpr std::uint8_t bell = 0x07;
constexpr const char* cell_size_report = "1337;ReportCellSize=";
constexpr std::size_t longest_answer = 256;  // a longer sequence is no answer of ours
constexpr int largest_told_size = 65535;     // pixels, as TIOCGWINSZ holds them

// The numbers of a CSI answer's parameters "a;b;c", from after the prefix character.
std::vector<int> numbers_of(const std::string& parameters) {
  // Empty parameters give a single 0, and an empty field counts as 0: 1;;4 gives 1, 0, 4. Any
  // other character empties the result, and so does a further digit once a value has reached
  // 1000000, which keeps the arithmetic within int.
  std::vector<int> numbers{0};
  for (char c : parameters) {
    if (c == ';') {
      numbers.push_back(0);
    } else if (c >= '0' && c <= '9' && numbers.back() < 1'000'000) {
      numbers.back() = numbers.back() * 10 + (c - '0');
    } else {
      return {};
    }
  }
  return numbers;
}

}  // namespace

void AnswerReader::feed(std::uint8_t byte, std::string& passed) {
  switch (state_) {
    case State::ground:
      if (byte == escape) {
        sequence_.assign(1, static_cast<char>(byte));
        state_ = State::escape;
      } else {
        passed += static_cast<char>(byte);
      }
      return;
    case State::escape:
      if (byte == escape) {  // a lone Esc, then the next sequence
        // flush goes back to ground, so feeding the same Esc again opens a new sequence and
        // recurses only once.
        flush(passed);
        feed(byte, passed);
        return;
      }
      sequence_ += static_cast<char>(byte);
      if (byte == '[') {
        state_ = State::csi;
      } else if (byte == '_' || byte == 'P' || byte == ']') {  // APC, DCS, OSC
        state_ = State::string;
      } else {
        flush(passed);
      }
      return;
    case State::csi:
      if (byte == escape) {  // a sequence cut short, then the next
        flush(passed);
        feed(byte, passed);
        return;
      }
      sequence_ += static_cast<char>(byte);
      if (byte >= 0x40 && byte <= 0x7E) {
        read_csi_answer(passed);
      } else if (byte < 0x20 || sequence_.size() > longest_answer) {
        // The length limit keeps a sequence that never ends from holding back the input behind it.
        flush(passed);
      }
      return;
    case State::string:
      sequence_ += static_cast<char>(byte);
      if (byte == escape) {
        state_ = State::string_escape;
      } else if (byte == bell && sequence_[1] == ']') {  // an OSC may end with BEL instead of ST
        // Cuts off the two opening bytes and the BEL; the ST case below has two closing bytes to
        // cut.
        read_string_answer(sequence_.substr(2, sequence_.size() - 3), passed);
        return;
      }
      if (sequence_.size() > longest_answer) flush(passed);
      return;
    case State::string_escape:
      sequence_ += static_cast<char>(byte);
      if (byte == '\\') {
        read_string_answer(sequence_.substr(2, sequence_.size() - 4), passed);
      } else {
        state_ = State::string;
      }
      return;
  }
}

// ESC _ G <keys> ; <message> ST, ESC P > | <name and version> ST, ESC ] 1337 ; ReportCellSize=...
void AnswerReader::read_string_answer(const std::string& body, std::string& passed) {
  const char kind = sequence_[1];
  bool answer = true;
  if (kind == '_' && body.rfind("Gi=31", 0) == 0) {
    // A refusal is an answer too: it leaves kitty_graphics false and is not passed on as input.
    answers_.kitty_graphics = body.find(";OK") != std::string::npos;
  } else if (kind == 'P' && body.rfind(">|", 0) == 0) {
    answers_.terminal_name = body.substr(2);
  } else if (kind == ']' && body.rfind(cell_size_report, 0) == 0) {
    answers_.inline_images = true;
    read_points(body.substr(std::char_traits<char>::length(cell_size_report)));
  } else {
    answer = false;
  }
  if (answer) {
    sequence_.clear();
    state_ = State::ground;
  } else {
    flush(passed);
  }
}

// "height;width[;scale]" in points, as decimals: a cell's size in pixels where no other answer told it.
void AnswerReader::read_points(const std::string& numbers) {
  // The scale is 1 unless a third field gives it: 16;8;2 makes a cell 32 high and 16 wide.
  double values[3] = {0, 0, 1};
  std::size_t count = 0;
  for (std::size_t at = 0; at < numbers.size() && count < 3; ++count) {
    const std::size_t end = std::min(numbers.find(';', at), numbers.size());
    const std::string field = numbers.substr(at, end - at);
    if (field.empty() || field.size() > 12 || field.find_first_not_of("0123456789.") != std::string::npos) return;
    values[count] = std::strtod(field.c_str(), nullptr);
    at = end + 1;
  }
  // A cell width already told wins over one worked out from points.
  if (count < 2 || answers_.cell_width > 0) return;
  const double height = values[0] * values[2], width = values[1] * values[2];
  // Checked while still double, since a field of up to 12 digits may not fit an int.
  if (width < 1 || height < 1 || width > largest_told_size || height > largest_told_size) return;
  answers_.cell_width = static_cast<int>(width + 0.5);
  answers_.cell_height = static_cast<int>(height + 0.5);
}

void AnswerReader::read_csi_answer(std::string& passed) {
  const char final_byte = sequence_.back();
  const bool private_answer = sequence_.size() > 3 && sequence_[2] == '?';
  // Strips the opening bytes and the final one: ESC [?62;4c leaves 62;4.
  const std::string parameters = sequence_.substr(private_answer ? 3 : 2, sequence_.size() - (private_answer ? 4 : 3));
  const std::vector<int> n = numbers_of(parameters);
  bool answer = false;
  if (private_answer && final_byte == 'c' && !n.empty()) {
    answers_.complete = true;
    // The first number is the terminal's class, so the search for 4, which stands for sixel,
    // begins at the second: 62;4 sets it.
    for (std::size_t i = 1; i < n.size(); ++i) answers_.sixel = answers_.sixel || n[i] == 4;
    answer = true;
  } else if (private_answer && final_byte == 'S' && n.size() == 3 && n[0] == 1) {
    // n[1] is the status, and only 0 comes with a valid count. A failed query is still consumed.
    if (n[1] == 0) answers_.colour_registers = n[2];
    answer = true;
  } else if (!private_answer && final_byte == 't' && n.size() == 3 && (n[0] == 4 || n[0] == 6)) {
    // A size beyond what the kernel's fields hold is no size of a real terminal: not told.
    const bool plausible = n[1] <= largest_told_size && n[2] <= largest_told_size;
    (n[0] == 4 ? answers_.pixel_height : answers_.cell_height) = plausible ? n[1] : 0;
    (n[0] == 4 ? answers_.pixel_width : answers_.cell_width) = plausible ? n[2] : 0;
    answer = true;
  }
  if (answer) {
    sequence_.clear();
    state_ = State::ground;
  } else {
    flush(passed);
  }
}

// Leaves the reader in ground with nothing held, which the callers that feed a byte again rely on.
// A lone Esc stays held until another byte comes or this is called.
void AnswerReader::flush(std::string& passed) {
  passed += sequence_;
  sequence_.clear();
  state_ = State::ground;
}

bool shows_inline_images(const TerminalAnswers& answers) {
  if (answers.inline_images) return true;
  const std::string_view name = answers.terminal_name;
  // Cuts at the first space or bracket: "name 1.2" and "name(1.2)" both give "name". With neither,
  // min turns npos into the full length.
  const std::string_view first_word = name.substr(0, std::min(name.find_first_of(" ("), name.size()));
  return std::find(std::begin(inline_image_terminals), std::end(inline_image_terminals), first_word) !=
         std::end(inline_image_terminals);
}

Graphics choose_graphics(GraphicsChoice setting, const TerminalAnswers& answers, bool inside_tmux,
                         bool pixel_size_known) {
  // A fixed choice is followed without looking at the answers; only automatic goes on to the tests
  // below.
  switch (setting) {
    case GraphicsChoice::cells: return Graphics::cells;
    case GraphicsChoice::kitty: return Graphics::kitty;
    case GraphicsChoice::sixel: return Graphics::sixel;
    case GraphicsChoice::iterm: return Graphics::iterm;
    case GraphicsChoice::automatic: break;
  }
  // The first match wins, so inside tmux the result is cells whatever the terminal answered.
  if (inside_tmux) return Graphics::cells;
  if (answers.kitty_graphics) return Graphics::kitty;
  if (shows_inline_images(answers)) return Graphics::iterm;
  // A register count of 0 does not rule sixel out; a count from 1 up to just below the minimum
  // does.
  const bool room = answers.colour_registers == 0 || answers.colour_registers >= fewest_sixel_registers;
  if (answers.sixel && room && pixel_size_known) return Graphics::sixel;
  return Graphics::cells;
}

}  // namespace wj
