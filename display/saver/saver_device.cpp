// The screensaver device: at each key poll it takes in the canvas's events, sleeps while nothing can
// be seen, shows the picture when a frame is due, paces the pass, and types the schedule's key.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>

#include "display/key_feed.h"
#include "display/pacer.h"
#include "display/saver/canvas.h"
#include "display/saver/saver.h"
#include "display/stop_signals.h"

namespace wj::saver {
namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t start_key = 0x0D;
constexpr std::uint8_t quit_key = 0x1B;
// Frames are shown at most this often; the passes in between go unshown, as no display shows them.
constexpr auto present_interval = std::chrono::duration_cast<Pacer::Clock::duration>(1s) / 60;
// While nothing can be seen, the events and the stop signals are looked at this often.
constexpr auto idle_wait = 20ms;

class SaverDevice final : public Device {
 public:
  SaverDevice(const SaverConfig& config, std::unique_ptr<Canvas> canvas)
      : canvas_(std::move(canvas)),
        schedule_(config.schedule),
        pacer_(config.schedule.rate),
        stopped_by_signal_(config.stopped_by_signal) {}

  // The start key, typed by the device itself; the text screen is never shown.
  void wait_for_key() override {
    if (!started_) {
      started_ = true;
      push_key(start_key);
    } else {
      end_run();
    }
  }

  void key_poll() override {
    if (ended_) return;
    ++pass_;
    canvas_->take_events(0ms);
    if (!canvas_->visible()) idle_until_visible();
    if (should_end()) {
      end_run();
      return;
    }
    if (pass_ >= schedule_.first_shown_pass()) {
      if (frame_gate_.admit(Pacer::Clock::now())) canvas_->show_picture(the_display);
      pacer_.wait_for_next_pass();
    }
    if (const auto key = schedule_.key_for_pass(pass_)) keys_.type(*key);
    keys_.feed(pass_);
  }

 private:
  bool should_end() const { return stop_signals_.raised() != 0 || canvas_->ended(); }

  // Nothing is drawn and no pass runs until the output can be seen again; then the schedule of
  // passes starts afresh and the next pass is shown at once.
  void idle_until_visible() {
    while (!canvas_->visible() && !should_end()) canvas_->take_events(idle_wait);
    pacer_.restart();
    frame_gate_.reopen();
  }

  void end_run() {
    ended_ = true;
    keys_.clear();
    if (const int signal = stop_signals_.raised(); signal != 0 && stopped_by_signal_) stopped_by_signal_(signal);
    canvas_.reset();  // the windows go, or the given window is let go, before shutdown
    clear_keys();
    hold_key(quit_key);
  }

  // SIGINT and SIGTERM only raise a flag; the device acts on it at its next key poll.
  StopSignals stop_signals_{SIGINT, SIGTERM};
  std::unique_ptr<Canvas> canvas_;
  KeySchedule schedule_;
  KeyFeed keys_;  // the schedule's keys, waiting for room in the queue
  Pacer pacer_;
  std::function<void(int)> stopped_by_signal_;
  FrameGate frame_gate_{present_interval};
  long pass_ = 0;
  bool started_ = false, ended_ = false;
};

}  // namespace

std::unique_ptr<Device> make_saver_device(const SaverConfig& config, std::unique_ptr<Canvas> canvas) {
  return std::make_unique<SaverDevice>(config, std::move(canvas));
}

std::unique_ptr<Device> open_saver_device(const SaverConfig& config) {
  return make_saver_device(config, config.target == Target::given_window ? open_window_canvas(config.window)
                                                                         : open_fullscreen_canvas());
}

}  // namespace wj::saver
