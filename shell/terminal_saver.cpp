#include "shell/terminal_saver.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "display/display.h"
#include "display/key_feed.h"

namespace wj {
namespace {

constexpr std::uint8_t start_key = 0x0D;
constexpr std::uint8_t quit_key = 0x1B;

class TerminalSaver final : public Device {
 public:
  TerminalSaver(const saver::SchedulePlan& plan, GraphicsChoice graphics) : schedule_(plan) {
    terminal_ = open_terminal_device({.rate = plan.rate, .graphics = graphics}, [this] { ended_ = true; });
  }

  void mode_changed(Mode mode) override { terminal_->mode_changed(mode); }
  void text_written(std::string_view) override {}  // neither the help text nor the title line

  // The start key, typed by the saver itself.
  void wait_for_key() override {
    if (!started_) {
      started_ = true;
      push_key(start_key);
      return;
    }
    terminal_->wait_for_key();
  }

  // The passes before the start screen's go unshown, unpaced, as in the X saver.
  void key_poll() override {
    ++pass_;
    if (pass_ >= schedule_.first_shown_pass()) terminal_->key_poll();
    if (ended_) {
      clear_keys();
      hold_key(quit_key);
      return;
    }
    if (const std::optional<std::uint8_t> key = schedule_.key_for_pass(pass_)) keys_.type(*key);
    keys_.feed(pass_);
  }

 private:
  std::unique_ptr<Device> terminal_;
  saver::KeySchedule schedule_;
  KeyFeed keys_;
  long pass_ = 0;
  bool started_ = false, ended_ = false;
};

}  // namespace

std::unique_ptr<Device> open_terminal_saver(const saver::SchedulePlan& plan, GraphicsChoice graphics) {
  return std::make_unique<TerminalSaver>(plan, graphics);
}

}  // namespace wj
