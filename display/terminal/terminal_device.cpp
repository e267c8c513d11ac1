// The terminal device: text mode is the terminal itself; graphics mode is the picture in
// half-block cells on the alternate screen, redrawn by diffs at most 60 times a second.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>

#include "display/device.h"
#include "display/pacer.h"
#include "display/terminal/cell_diff.h"
#include "display/terminal/cells.h"
#include "display/terminal/key_decoder.h"
#include "display/terminal/terminal.h"
#include "display/terminal/terminfo.h"
#include "display/terminal/tty.h"

namespace wj {
namespace {

using Clock = Pacer::Clock;
constexpr Clock::duration frame_period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60));
// Output is kept under this on average, so a network link keeps up: a frame of n bytes puts the
// next one off by n / output_budget seconds when that is longer than the frame period.
constexpr double output_budget = 1'000'000;  // bytes per second

int milliseconds_until(Clock::time_point deadline, Clock::time_point now) {
  if (deadline <= now) return 0;
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
  return static_cast<int>(std::min<long long>(wait, 60000));
}


class TerminalDevice final : public Device {
 public:
  explicit TerminalDevice(const TerminalConfig& config) : pacer_(config.rate) {
    take_terminal();
    const TerminfoColours terminfo = query_terminfo_colours(terminal_output_fd());
    depth_ = choose_colour_depth(std::getenv("COLORTERM"), terminfo.direct, terminfo.colours);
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
      needs_refit_ = true;
      graphics_ = true;
      next_frame_ = Clock::now();
    } else {
      drop_frame();  // and show_picture_screen throws away what the terminal has not taken
      show_picture_screen(false);
      graphics_ = false;
    }
  }

  void text_written(std::string_view text) override { write_to_terminal(text.data(), text.size()); }

  void key_poll() override {
    take_signals();
    draw_frame_if_due(Clock::now());
    if (pacer_.period() == Clock::duration::zero()) {
      serve_terminal(Clock::now());
      return;
    }
    // The wait for the next pass is spent taking in keys and writing the frame out.
    const Clock::time_point deadline = pacer_.next_deadline(Clock::now());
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
    if (take_resized()) needs_refit_ = true;
    if (graphics_ && !size_changes_signalled()) notice_new_size();
    if (take_continued()) {
      // The terminal shows whatever happened while stopped: drop the rest of the frame, draw anew.
      unsent_.clear();
      sent_ = 0;
      needs_refit_ = true;
      pacer_.restart();
    }
  }

  // Without SIGWINCH, the size is looked at before each frame.
  void notice_new_size() {
    int columns = 0, rows = 0;
    read_terminal_size(columns, rows);
    if (columns != layout_.columns || rows != layout_.rows) needs_refit_ = true;
  }

  void draw_frame_if_due(Clock::time_point now) {
    if (!graphics_ || sent_ < unsent_.size() || now < next_frame_) return;
    next_frame_ = std::max(next_frame_, now - frame_period) + frame_period;
    unsent_.clear();
    sent_ = 0;
    if (needs_refit_) {
      int columns = 0, rows = 0;
      read_terminal_size(columns, rows);
      layout_ = fit_picture(columns, rows);
    }
    render_cells(picture(), the_display.palette, layout_, depth_, wanted_);
    if (needs_refit_) {
      unsent_ += begin_synchronized_update;
      append_clear_screen(wanted_, shown_, pen_, unsent_);
      needs_refit_ = false;
    }
    if (!append_frame(wanted_, shown_, pen_, depth_, unsent_) && !unsent_.empty()) unsent_ += end_synchronized_update;
    const auto budget_wait = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(unsent_.size()) / output_budget));
    next_frame_ = std::max(next_frame_, now + budget_wait);
    write_some();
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
    if (decoder_.pending()) until = std::min(until, escape_deadline_);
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
    if (decoder_.pending() && Clock::now() >= escape_deadline_) {
      std::string keys;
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
    std::string keys;
    for (ssize_t i = 0; i < n; ++i) decoder_.feed(bytes[i], keys);
    push_keys(keys);
    if (decoder_.pending()) escape_deadline_ = Clock::now() + lone_escape_timeout;
  }

  static void push_keys(const std::string& keys) {
    for (char key : keys) push_key(static_cast<std::uint8_t>(key));
  }

  Pacer pacer_;
  ColourDepth depth_ = ColourDepth::ansi16;
  KeyDecoder decoder_;
  Clock::time_point escape_deadline_{};
  bool graphics_ = false;
  bool needs_refit_ = true;
  Clock::time_point next_frame_{};
  Layout layout_;
  CellGrid wanted_, shown_;
  TerminalPen pen_;
  std::string unsent_;
  std::size_t sent_ = 0;
};

}  // namespace

bool terminal_reachable() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

std::string terminal_unreachable_reason() { return describe_missing_terminal(isatty(STDIN_FILENO), isatty(STDOUT_FILENO)); }

std::unique_ptr<Device> open_terminal_device(const TerminalConfig& config) {
  return std::make_unique<TerminalDevice>(config);
}

}  // namespace wj
