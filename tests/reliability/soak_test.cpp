// Two million unpaced passes through every screen, with palette changes and thirty wraps of the
// frame counter: the run's rules hold on every pass, and neither the heap nor the resident memory
// grows between the first thousand passes and the last.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "display/device.h"
#include "display/display.h"
#include "reliability/run_invariants.h"
#include "shell/main_routine.h"

namespace wj {
namespace {

constexpr long soak_passes = 2'000'000;
constexpr long early_pass = 1000;
constexpr long space_every = 125;  // all eight screens within every thousand passes
constexpr long palette_every = 250;

// VmRSS in KiB, read without touching the heap.
long read_resident_kib() {
  char text[8192];
  const int fd = ::open("/proc/self/status", O_RDONLY);
  if (fd < 0) return -1;
  std::size_t size = 0;
  for (ssize_t got; size < sizeof text - 1 && (got = ::read(fd, text + size, sizeof text - 1 - size)) > 0;) {
    size += static_cast<std::size_t>(got);
  }
  ::close(fd);
  text[size] = '\0';
  const char* line = std::strstr(text, "VmRSS:");
  return line == nullptr ? -1 : std::strtol(line + 6, nullptr, 10);
}

std::size_t heap_in_use() { return mallinfo2().uordblks; }

// Types SPACE and p on a fixed schedule and ESC at the last pass; watches every key poll.
class SoakDevice final : public Device {
 public:
  long passes = 0;
  const char* broken = nullptr;
  long broken_pass = 0;
  long frame_off_pass = 0;  // first pass whose frame counter is not the pass number in 16 bits
  unsigned screens_seen = 0;
  long palette_changes = 0, palettes_typed = 0, frame_wraps = 0;
  long rss_early = 0, rss_late = 0;
  std::size_t heap_early = 0, heap_late = 0;

  void key_poll() override {
    ++passes;
    const RunState& state = run_state();
    if (broken == nullptr && (broken = test::find_broken_invariant()) != nullptr) broken_pass = passes;
    if (frame_off_pass == 0 && state.frame != static_cast<std::int16_t>(passes)) frame_off_pass = passes;
    if (state.frame == INT16_MIN) ++frame_wraps;
    screens_seen |= 1u << (state.screen & 7);
    if (the_display.palette != last_palette_) ++palette_changes;
    last_palette_ = the_display.palette;

    if (passes == early_pass) {
      rss_early = read_resident_kib();
      heap_early = heap_in_use();
    }
    if (passes == soak_passes) {
      rss_late = read_resident_kib();
      heap_late = heap_in_use();
      push_key(0x1B);
    } else if (passes % space_every == 0) {
      push_key(0x20);
    } else if (passes % palette_every == 60) {
      push_key(0x70);
      ++palettes_typed;
    }
  }
  void wait_for_key() override {
    if (started_) {
      hold_key(0x1B);
      return;
    }
    started_ = true;
    push_key(0x0D);
  }

 private:
  bool started_ = false;
  Palette last_palette_{};
};

TEST(Soak, TwoMillionPassesKeepTheRulesAndTheMemoryFlat) {
  reset_display();
  SoakDevice device;
  attach_device(&device);
  const int status = run_main_routine({.seed = 2024});
  attach_device(nullptr);

  EXPECT_EQ(status, 0);
  EXPECT_EQ(device.passes, soak_passes);
  EXPECT_EQ(device.broken, nullptr) << device.broken << " at pass " << device.broken_pass;
  EXPECT_EQ(device.frame_off_pass, 0) << "the frame counter left the pass count at pass " << device.frame_off_pass;
  EXPECT_EQ(device.frame_wraps, soak_passes / 65536 + (soak_passes % 65536 >= 32768));
  EXPECT_EQ(device.screens_seen, 0xFFu);
  EXPECT_GT(device.palette_changes, device.palettes_typed / 2) << "p loaded new palettes";

  EXPECT_EQ(device.heap_late, device.heap_early) << "the frame loop allocated";
  ASSERT_GT(device.rss_early, 0);
  EXPECT_LE(device.rss_late - device.rss_early, 128) << "resident KiB at pass 1000: " << device.rss_early
                                                     << ", at the last pass: " << device.rss_late;
  ::testing::Test::RecordProperty("resident_kib_early", static_cast<int>(device.rss_early));
  ::testing::Test::RecordProperty("resident_kib_late", static_cast<int>(device.rss_late));
  std::printf("soaked %ld passes; VmRSS %ld KiB at pass %ld, %ld KiB at the last; heap in use %zu then %zu bytes\n",
              device.passes, device.rss_early, early_pass, device.rss_late, device.heap_early, device.heap_late);

  EXPECT_EQ(the_display.mode, Mode::text);
  EXPECT_EQ(run_state().accum, nullptr) << "the accum buffer was released";
  reset_display();
}

}  // namespace
}  // namespace wj
