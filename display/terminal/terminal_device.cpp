// The terminal device: text mode is the terminal itself; graphics mode is the picture on the
// alternate screen, in half-block cells redrawn by diffs or as a kitty or sixel image, as often
// as the terminal takes the frames and at most 60 times a second (frame_policy.h).
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "display/device.h"
#include "display/pass_schedule.h"
#include "display/terminal/capability.h"
#include "display/terminal/cell_diff.h"
#include "display/terminal/cells.h"
#include "display/terminal/frame_policy.h"
#include "display/terminal/inline_image.h"
#include "display/terminal/key_decoder.h"
#include "display/terminal/kitty_image.h"
#include "display/terminal/sixel_image.h"
#include "display/terminal/terminal.h"
#include "display/terminal/terminal_answers.h"
#include "display/terminal/terminal_geometry.h"
#include "display/terminal/terminfo.h"
#include "display/terminal/tty.h"

namespace wj {
namespace {

using Clock = SteadyClock;
// How long the answers to the detection queries are waited for at start. Every terminal answers
// the last query at once; one that does not is drawn in half blocks, and answers that come later
// are still taken out of the input.
constexpr std::chrono::milliseconds answer_timeout{500};
// Clicks and motion, in the SGR form (any bytes end a screensaver, but the form keeps coordinates
// past column 223 from being read as other keys).
constexpr std::string_view report_mouse_bytes = "\x1B[?1000h\x1B[?1003h\x1B[?1006h";

bool inside_tmux() {
  const char* tmux = std::getenv("TMUX");
  return tmux != nullptr && *tmux != '\0';
}

// Terminals that are known not to take the queries quietly: nothing is asked of them.
bool worth_asking() {
  const char* term = std::getenv("TERM");
  if (term == nullptr) return false;
  const std::string_view name(term);
  return name != "dumb" && name != "linux" && !name.empty();
}

// A sequence for the terminal outside tmux, sent through tmux's passthrough.
void append_through_tmux(const std::string& sequence, std::string& out) {
  out += "\x1BPtmux;";
  for (char c : sequence) {
    if (c == '\x1B') out += '\x1B';
    out += c;
  }
  out += "\x1B\\";
}

void append_cursor_position(int row, int column, std::string& out) {
  out += "\x1B[";
  append_number(static_cast<unsigned>(row + 1), out);
  out += ';';
  append_number(static_cast<unsigned>(column + 1), out);
  out += 'H';
}

int milliseconds_until(Clock::time_point deadline, Clock::time_point now) {
  if (deadline <= now) return 0;
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
  return static_cast<int>(std::min<long long>(wait, 60000));
}


class TerminalDevice final : public Device {
 public:
  TerminalDevice(const TerminalConfig& config, std::function<void()> input_came)
      : pass_schedule_(config.rate), policy_(ColourDepth::ansi16), input_came_(std::move(input_came)) {
    const std::string refusal = refuse_terminal(std::getenv("TERM"), query_terminfo_cursor(STDOUT_FILENO));
    if (!refusal.empty()) throw std::runtime_error(refusal);
    glyphs_ = choose_glyphs(locale_is_utf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG")));
    take_terminal();
    const TerminfoColours terminfo = query_terminfo_colours(terminal_output_fd());
    depth_ = choose_colour_depth(std::getenv("COLORTERM"), terminfo.direct, terminfo.colours);
    policy_ = FramePolicy(depth_);
    through_tmux_ = inside_tmux();
    const bool ask = config.graphics == GraphicsChoice::sixel ||
                     (config.graphics == GraphicsChoice::automatic && !through_tmux_ && worth_asking());
    size_ = read_terminal_size();
    // Drawn the way the setting names, the terminal is still asked for its cell size where the
    // kernel does not hold it.
    const bool ask_size = !through_tmux_ && worth_asking() && size_.pixel_width == 0;
    if (ask) {
      read_answers(detection_queries);
    } else if (ask_size) {
      read_answers(size_queries);
    }
    cell_ = cell_shape_of(size_, answers_.answers());
    graphics_mode_ = choose_graphics(config.graphics, answers_.answers(), through_tmux_, cell_.known());
    // Sixel that the terminal was found to have is given up for half blocks on a link too slow for
    // it (its frames are several times larger); the policy tells, as it does for 24-bit colour.
    sixel_may_yield_ = graphics_mode_ == Graphics::sixel && config.graphics == GraphicsChoice::automatic;
    take_typed_keys();
  }

  ~TerminalDevice() override {
    drop_frame();
    give_back_terminal();
  }

  void mode_changed(Mode mode) override {
    if (mode == Mode::graphics) {
      unsent_.clear();
      sent_ = 0;
      show_picture_screen(true);
      if (input_came_) write_to_terminal(report_mouse_bytes.data(), report_mouse_bytes.size());
      needs_refit_ = true;
      graphics_ = true;
      policy_.forget_frame_in_flight();
    } else {
      drop_frame();  // and show_picture_screen throws away what the terminal has not taken
      // The images go (the main screen would not show them anyway, unless the terminal has not
      // taken these bytes when the rest is thrown away: then leaving the alternate screen clears
      // them). Only what the terminal takes at once: one that has stopped reading holds up nothing.
      if (graphics_mode_ == Graphics::kitty) {
        std::string images;
        append_kitty_clear(images);
        append_for_outer_terminal(images);
        write_to_terminal(unsent_.data(), unsent_.size(), 0);
        unsent_.clear();
      }
      show_picture_screen(false);
      graphics_ = false;
    }
  }

  // The terminal does no output processing while it is held: each line ends in CR LF here.
  void text_written(std::string_view text) override {
    std::string lines;
    lines.reserve(text.size() + 8);
    for (const char c : text) {
      if (c == '\n') lines += '\r';
      lines += c;
    }
    write_to_terminal(lines.data(), lines.size());
  }

  void key_poll() override {
    policy_.note_new_picture();
    take_signals();
    if (pass_schedule_.period() == Clock::duration::zero()) {
      draw_frame_if_due(Clock::now());
      serve_terminal(Clock::now());
      return;
    }
    // The wait for the next pass is spent taking in keys and writing the frame out; until then the
    // picture stays as it is.
    const Clock::time_point deadline = pass_schedule_.take_next_deadline(Clock::now());
    picture_until_ = deadline;
    draw_frame_if_due(Clock::now());
    do {
      serve_terminal(deadline);
      take_signals();
    } while (Clock::now() < deadline);
  }

  void wait_for_key() override {
    while (!keys_waiting()) {
      take_signals();
      serve_terminal(Clock::time_point::max());
    }
  }

 private:
  void take_signals() {
    if (take_resized()) {
      needs_refit_ = true;
      ask_cell_size_again_ = true;
    }
    if (take_continued()) {
      // The terminal shows whatever happened while stopped: drop the rest of the frame, draw anew.
      unsent_.clear();
      sent_ = 0;
      policy_.forget_frame_in_flight();
      needs_refit_ = true;
      pass_schedule_.restart();
    }
  }

  void draw_frame_if_due(Clock::time_point now) {
    // A half-block frame whose place comes before the next pass starts now. An image frame waits
    // for its place: it is large and slow to draw, so a wake more or less is nothing beside it.
    const Clock::time_point picture_until = graphics_mode_ == Graphics::cells ? picture_until_ : Clock::time_point{};
    if (!graphics_ || !policy_.may_start(now, picture_until)) return;
    unsent_.clear();
    sent_ = 0;
    if (sixel_may_yield_ && policy_.link_slower_than(FramePolicy::fallback_rate)) {
      graphics_mode_ = Graphics::cells;
      sixel_may_yield_ = false;
      policy_ = FramePolicy(depth_);
      needs_refit_ = true;
    }
    if (graphics_mode_ == Graphics::cells && policy_.depth() != drawn_depth_) needs_refit_ = true;
    // The size is looked at before each frame, once: without SIGWINCH (no controlling terminal)
    // that is how a new size is noticed.
    const TerminalSize size = read_terminal_size();
    if (size != size_) {
      needs_refit_ = true;
      ask_cell_size_again_ = true;
    }
    size_ = size;
    if (needs_refit_) fit_to_terminal();
    switch (graphics_mode_) {
      case Graphics::cells: append_cells_frame(); break;
      case Graphics::kitty: append_kitty_picture(); break;
      case Graphics::sixel: append_sixel_picture(); break;
      case Graphics::iterm: append_inline_picture(); break;
    }
    // Timed from when the bytes are ready: the link's pace, not the encoder's.
    policy_.frame_started(Clock::now(), unsent_.size());
    write_some();
  }

  void fit_to_terminal() {
    cell_ = cell_shape_of(size_, answers_.answers());
    geometry_ = fit_geometry(size_, cell_);
    // A terminal that tells its cell size only when asked is asked again after a resize (its font
    // may have changed); the answer, when it comes, fits the picture again.
    if (ask_cell_size_again_ && size_.pixel_width == 0 && answers_told_cell_size_) unsent_ += cell_size_queries;
    ask_cell_size_again_ = false;
  }

  void append_cells_frame() {
    const ColourDepth depth = policy_.depth();
    render_cells(picture(), the_display.palette, geometry_.cells, depth, wanted_, glyphs_);
    if (needs_refit_) {
      unsent_ += begin_synchronized_update;
      append_clear_screen(wanted_, shown_, pen_, unsent_);
      needs_refit_ = false;
      drawn_depth_ = depth;
    }
    if (!append_frame(wanted_, shown_, pen_, depth, unsent_) && !unsent_.empty()) unsent_ += end_synchronized_update;
  }

  // A terminal too small for pixels gets the message of the half-block device.
  bool append_too_small_message(bool fits) {
    if (fits) return false;
    render_cells(picture(), the_display.palette, geometry_.cells, depth_, wanted_, glyphs_);
    if (needs_refit_) {
      append_clear_screen(wanted_, shown_, pen_, unsent_);
      needs_refit_ = false;
    }
    append_frame(wanted_, shown_, pen_, depth_, unsent_);
    return true;
  }

  // The clear and the cursor move go to the terminal the program is in (tmux, if it is inside
  // one); the image through tmux to the terminal outside.
  void append_kitty_picture() {
    const CellRect& cells = geometry_.image;
    if (append_too_small_message(cells.fits())) return;
    std::string image;
    if (needs_refit_) {
      unsent_ += reset_and_clear_screen;
      append_kitty_clear(image);
      needs_refit_ = false;
    }
    append_cursor_position(cells.top, cells.left, unsent_);
    append_kitty_frame(picture(), the_display.palette, {cells.columns, cells.rows}, kitty_frames_++, image);
    append_for_outer_terminal(image);
  }

  void append_for_outer_terminal(const std::string& sequence) {
    if (through_tmux_) {
      append_through_tmux(sequence, unsent_);
    } else {
      unsent_ += sequence;
    }
  }

  // An image at the cursor in one synchronized update, after the screen is cleared on a refit.
  template <typename AppendImage>
  void append_image_update(bool fits, int top, int left, AppendImage append_image) {
    if (append_too_small_message(fits)) return;
    unsent_ += begin_synchronized_update;
    if (needs_refit_) {
      unsent_ += reset_and_clear_screen;
      needs_refit_ = false;
    }
    append_cursor_position(top, left, unsent_);
    std::string image;
    append_image(image);
    append_for_outer_terminal(image);
    unsent_ += end_synchronized_update;
  }

  void append_sixel_picture() {
    const SixelArea& area = geometry_.sixel;
    append_image_update(area.fits(), area.top, area.left, [&](std::string& image) {
      append_sixel_image(picture(), the_display.palette, area.width, area.height, image);
    });
  }

  void append_inline_picture() {
    const CellRect& cells = geometry_.image;
    append_image_update(cells.fits(), cells.top, cells.left, [&](std::string& image) {
      append_inline_image(picture(), the_display.palette, {cells.columns, cells.rows}, image);
    });
  }

  // Writes the queries and takes in the answers until the last one is in or the time is up; keys
  // typed meanwhile are kept for the key decoder.
  void read_answers(const char* queries) {
    write_to_terminal(queries, std::char_traits<char>::length(queries));
    const Clock::time_point give_up = Clock::now() + answer_timeout;
    while (!answers_.answers().complete) {
      const Clock::time_point now = Clock::now();
      if (now >= give_up) break;
      pollfd input{terminal_input_fd(), POLLIN, 0};
      if (poll(&input, 1, milliseconds_until(give_up, now)) <= 0) continue;
      if (!(input.revents & POLLIN)) break;
      unsigned char bytes[256];
      const ssize_t n = read(terminal_input_fd(), bytes, sizeof bytes);
      if (n <= 0) break;
      for (ssize_t i = 0; i < n; ++i) answers_.feed(bytes[i], typed_);
    }
    answers_told_cell_size_ = answers_.answers().cell_width > 0 || answers_.answers().pixel_width > 0;
  }

  // Writes what the terminal takes without blocking.
  void write_some() {
    while (sent_ < unsent_.size()) {
      const ssize_t n = write(terminal_output_fd(), unsent_.data() + sent_, unsent_.size() - sent_);
      if (n > 0) {
        sent_ += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        return;
      }
    }
    unsent_.clear();
    sent_ = 0;
    policy_.frame_drained(Clock::now());
  }

  // On the way out of the picture: a terminal that reads slowly or not at all is not made to take
  // the rest of a frame about to go; the restore that follows ends any sequence left cut in half.
  void drop_frame() {
    unsent_.clear();
    sent_ = 0;
  }

  // One wait on the terminal until input, output room, the lone-Esc timeout or deadline; then
  // takes in what input there is and writes what output fits.
  void serve_terminal(Clock::time_point deadline) {
    const Clock::time_point now = Clock::now();
    Clock::time_point until = deadline;
    if (decoder_.pending() || answers_.pending()) until = std::min(until, escape_deadline_);
    // A frame waiting for its start in the frame period: wake for it.
    if (graphics_ && !policy_.frame_in_flight() && policy_.may_start(policy_.next_start())) {
      until = std::min(until, policy_.next_start());
    }
    pollfd fds[2] = {{terminal_input_fd(), POLLIN, 0}, {terminal_output_fd(), POLLOUT, 0}};
    const nfds_t count = sent_ < unsent_.size() ? 2 : 1;
    const int timeout = until == Clock::time_point::max() ? -1 : milliseconds_until(until, now);
    const int ready = poll(fds, count, timeout);
    if (ready < 0) return;  // a signal: the caller looks at it
    if (fds[0].revents & POLLIN) {
      read_input();
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      hold_key(0x1B);  // the terminal has gone: end as on Esc
    }
    if (count == 2 && (fds[1].revents & POLLOUT)) write_some();
    // The frame is out: the next may start at once, between passes, with the latest picture.
    draw_frame_if_due(Clock::now());
    if ((decoder_.pending() || answers_.pending()) && Clock::now() >= escape_deadline_) {
      std::string bytes;
      answers_.flush(bytes);
      std::string keys;
      for (char c : bytes) decoder_.feed(static_cast<std::uint8_t>(c), keys);
      decoder_.flush_pending(keys);
      push_keys(keys);
    }
  }

  void read_input() {
    unsigned char bytes[256];
    const ssize_t n = read(terminal_input_fd(), bytes, sizeof bytes);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
      hold_key(0x1B);
      return;
    }
    if (n < 0) return;
    // Answers to the queries that came late are taken out (a new cell size fits the picture
    // again); the rest are keys.
    const TerminalAnswers before = answers_.answers();
    for (ssize_t i = 0; i < n; ++i) answers_.feed(bytes[i], typed_);
    if (cell_shape_of(size_, answers_.answers()) != cell_shape_of(size_, before)) needs_refit_ = true;
    take_typed_keys();
  }

  void take_typed_keys() {
    std::string keys;
    for (char c : typed_) decoder_.feed(static_cast<std::uint8_t>(c), keys);
    typed_.clear();
    push_keys(keys);
    if (decoder_.pending() || answers_.pending()) escape_deadline_ = Clock::now() + lone_escape_timeout;
  }

  void push_keys(const std::string& keys) {
    if (input_came_) {
      if (!keys.empty()) input_came_();
      return;
    }
    for (char key : keys) push_key(static_cast<std::uint8_t>(key));
  }

  PassSchedule pass_schedule_;
  Clock::time_point picture_until_{};  // the next pass's deadline: the picture stays until then
  FramePolicy policy_;
  ColourDepth depth_ = ColourDepth::ansi16;  // what the terminal shows at best
  ColourDepth drawn_depth_ = ColourDepth::ansi16;  // what the cells on screen are drawn in
  Graphics graphics_mode_ = Graphics::cells;
  std::function<void()> input_came_;
  bool through_tmux_ = false;
  bool sixel_may_yield_ = false;
  bool answers_told_cell_size_ = false;  // to the queries at start: worth asking again after a resize
  bool ask_cell_size_again_ = false;
  AnswerReader answers_;
  std::string typed_;  // bytes from the terminal that are no answer, for the key decoder
  Glyphs glyphs_ = Glyphs::half_blocks;
  KeyDecoder decoder_;
  Clock::time_point escape_deadline_{};
  bool graphics_ = false;
  bool needs_refit_ = true;
  TerminalSize size_;
  CellShape cell_;
  TerminalGeometry geometry_;
  unsigned kitty_frames_ = 0;
  CellGrid wanted_, shown_;
  TerminalPen pen_;
  std::string unsent_;
  std::size_t sent_ = 0;
};

}  // namespace

bool terminal_reachable() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

std::string terminal_unreachable_reason() { return describe_missing_terminal(isatty(STDIN_FILENO), isatty(STDOUT_FILENO)); }

std::unique_ptr<Device> open_terminal_device(const TerminalConfig& config) {
  return std::make_unique<TerminalDevice>(config, nullptr);
}

std::unique_ptr<Device> open_terminal_device(const TerminalConfig& config, std::function<void()> input_came) {
  return std::make_unique<TerminalDevice>(config, std::move(input_came));
}

}  // namespace wj
