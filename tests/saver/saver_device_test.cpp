// The screensaver device driving the real main routine unpaced, over a canvas of the test's: every
// picture it shows is the recorder's picture of the same pass, for the same seed and the schedule's
// keys typed at their passes; nothing before the start screen is shown, and no pass runs while the
// canvas cannot be seen.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "display/device.h"
#include "display/recorder/frame_sink.h"
#include "display/recorder/recorder.h"
#include "display/saver/canvas.h"
#include "display/stop_signals.h"
#include "shell/main_routine.h"

namespace wj::saver {
namespace {

using namespace std::chrono_literals;

std::uint64_t digest(const std::uint8_t* picture, const Palette& palette) {
  std::uint64_t h = 1469598103934665603ull;
  auto add = [&](std::uint8_t byte) {
    h ^= byte;
    h *= 1099511628211ull;
  };
  for (int i = 0; i < picture_size; ++i) add(picture[i]);
  for (const Colour& c : palette) {
    add(c.red);
    add(c.green);
    add(c.blue);
  }
  return h;
}

struct Shown {
  long pass;
  std::uint64_t digest;
};

// Shows are noted with the pass they belong to; hidden for a few idle waits from pass hide_at on;
// the run ends at pass end_at.
class TestCanvas final : public Canvas {
 public:
  TestCanvas(std::vector<Shown>& shown, long end_at, long hide_at, std::vector<long>& passes_while_hidden)
      : shown_(shown), end_at_(end_at), hide_at_(hide_at), passes_while_hidden_(passes_while_hidden) {}

  void take_events(std::chrono::milliseconds timeout) override {
    if (timeout > 0ms) {
      passes_while_hidden_.push_back(pass());
      ++idle_waits_;
    } else {
      // Each pass takes a while, as on a slow machine, so that frames come to be shown (at most 60 a
      // second) between the passes.
      std::this_thread::sleep_for(100us);
    }
  }
  bool ended() const override { return pass() >= end_at_; }
  bool visible() const override { return pass() < hide_at_ || idle_waits_ >= 3; }
  void show_picture(const Display& display) override {
    shown_.push_back({pass(), digest(display.memory.data(), display.palette)});
  }

 private:
  static long pass() { return run_state().frame; }
  std::vector<Shown>& shown_;
  long end_at_, hide_at_;
  std::vector<long>& passes_while_hidden_;
  int idle_waits_ = 0;
};

class DigestSink final : public record::FrameSink {
 public:
  explicit DigestSink(std::vector<std::uint64_t>& digests) : digests_(digests) {}
  std::uint64_t bytes_written() const override { return 0; }

 private:
  void write_frame(long pass, const std::uint8_t* picture, const Palette& palette) override {
    digests_.resize(static_cast<std::size_t>(pass) + 1);
    digests_[static_cast<std::size_t>(pass)] = digest(picture, palette);
  }
  const std::string& file_in_hand() const override { return name_; }

  std::vector<std::uint64_t>& digests_;
  const std::string name_ = "digests";
};

// The recorder's picture of every pass, for keys typed as the schedule would type them.
std::vector<std::uint64_t> record(std::uint32_t seed, long passes, const std::vector<record::KeyPress>& keys) {
  std::vector<std::uint64_t> digests;
  record::RecordPlan plan;
  plan.passes = passes;
  plan.keys = keys;
  DigestSink sink(digests);
  const StopSignals stop{SIGUSR1};
  record::Recorder recorder(plan, sink, stop, false);
  reset_display();
  attach_device(&recorder);
  run_main_routine({.seed = seed});
  attach_device(nullptr);
  return digests;
}

TEST(SaverDevice, ShowsTheRecordersPicturesOfTheSamePassesAndIdlesUnseen) {
  struct Case {
    const char* what;
    SchedulePlan plan;
    long hide_at;
  };
  const std::vector<Case> cases = {
      {"screen 3, a screen a second, a palette every two", {3, 1, 2, 0}, 100000},
      {"screen 0, palettes only, hidden at pass 900", {0, 0, 1, 0}, 900},
      {"screen 7, still", {7, 0, 0, 0}, 100000},
  };
  constexpr long passes = 3000;
  constexpr std::uint32_t seed = 77;
  for (const Case& c : cases) {
    // The schedule, worked out here: SPACE at the start screen's passes, then every cycle from the
    // last unshown pass; p every palette period, a pass late when SPACE is due with it.
    std::vector<record::KeyPress> keys;
    const long start = c.plan.start_screen, cycle = c.plan.cycle_seconds * 70L, palette = c.plan.palette_seconds * 70L;
    for (long pass = 1; pass <= start; ++pass) keys.push_back({pass, 0x20});
    for (long pass = start + 1; pass < passes; ++pass) {
      const bool space = cycle > 0 && (pass - start) % cycle == 0;
      if (space) keys.push_back({pass, 0x20});
      if (palette > 0 && (pass - start) % palette == 0) keys.push_back({pass + (space ? 1 : 0), 0x70});
    }
    const std::vector<std::uint64_t> reference = record(seed, passes, keys);

    std::vector<Shown> shown;
    std::vector<long> passes_while_hidden;
    SaverConfig config;
    config.schedule = c.plan;
    auto device = make_saver_device(
        config, std::make_unique<TestCanvas>(shown, passes, c.hide_at, passes_while_hidden));
    reset_display();  // the recorder's quit key is still held
    attach_device(device.get());
    EXPECT_EQ(run_main_routine({.seed = seed}), 0) << c.what;
    attach_device(nullptr);
    device.reset();

    ASSERT_GE(shown.size(), 10u) << c.what << ": hardly anything shown";
    EXPECT_EQ(shown.front().pass, start + 1) << c.what << ": the first picture shown is not the start screen's first";
    for (const Shown& s : shown) {
      ASSERT_LT(s.pass, static_cast<long>(reference.size())) << c.what;
      EXPECT_EQ(s.digest, reference[static_cast<std::size_t>(s.pass)]) << c.what << ": pass " << s.pass;
    }
    if (c.hide_at < passes) {
      ASSERT_EQ(passes_while_hidden.size(), 3u) << c.what;
      EXPECT_EQ(passes_while_hidden.front(), passes_while_hidden.back()) << c.what << ": passes ran while unseen";
    } else {
      EXPECT_TRUE(passes_while_hidden.empty()) << c.what;
    }
  }
}

}  // namespace
}  // namespace wj::saver
