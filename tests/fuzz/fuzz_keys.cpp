// Arbitrary bytes as the keys a person types into a run of the main routine.
//
// Input: byte 0 sets how many bytes are typed before each key poll (1..4), bytes 1 and 2 the seed,
// the rest (up to max_keys) is the key stream. The device never overfills the key queue, so every
// byte arrives in order and the loop reads byte k at the key poll of pass k + 1, whatever the rate.
// At every key poll the run's rules must hold, the screen number must count the SPACEs read so far,
// and the loop must end at the pass that read the first byte other than SPACE and lowercase p.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "display/device.h"
#include "display/display.h"
#include "reliability/run_invariants.h"
#include "shell/main_routine.h"

namespace {

constexpr std::size_t max_keys = 64;  // bounds a run at 65 passes

[[noreturn]] void report_fault(const char* what, long pass) {
  std::fprintf(stderr, "fault at pass %ld: %s\n", pass, what);
  std::abort();
}

bool acts(std::uint8_t byte) { return byte == 0x20 || byte == 0x70; }

class KeyStreamDevice final : public wj::Device {
 public:
  KeyStreamDevice(const std::uint8_t* keys, std::size_t count, int per_pass)
      : keys_(keys), count_(count), per_pass_(per_pass) {}

  long passes = 0;

  void key_poll() override {
    ++passes;
    if (const char* broken = wj::test::find_broken_invariant()) report_fault(broken, passes);
    const wj::RunState& state = wj::run_state();
    if (state.frame != passes) report_fault("the frame counter is not the pass number", passes);
    // Bytes 0 .. passes - 2 have been read, and none of them ended the loop.
    int spaces = 0;
    for (long i = 0; i < passes - 1; ++i) {
      if (static_cast<std::size_t>(i) >= count_ || !acts(keys_[i])) report_fault("the loop ran past a quit byte", passes);
      spaces += keys_[i] == 0x20;
    }
    if (state.screen != spaces % 8) report_fault("the screen number does not count the SPACEs read", passes);

    for (int typed = 0; typed < per_pass_ && next_ <= count_; ++typed) {
      if (wj::free_key_slots() == 0) break;
      wj::push_key(next_ < count_ ? keys_[next_] : std::uint8_t{0x1B});  // ESC once the stream is typed
      ++next_;
    }
  }
  void wait_for_key() override {
    if (started_) {
      wj::hold_key(0x1B);
      return;
    }
    started_ = true;
    wj::push_key(0x0D);
  }

 private:
  const std::uint8_t* keys_;
  std::size_t count_, next_ = 0;
  int per_pass_;
  bool started_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const int per_pass = 1 + data[0] % 4;
  const auto seed = static_cast<std::uint32_t>(data[1] | data[2] << 8);
  const std::uint8_t* keys = data + 3;
  const std::size_t count = size - 3 < max_keys ? size - 3 : max_keys;

  std::size_t quit_at = 0;
  while (quit_at < count && acts(keys[quit_at])) ++quit_at;

  wj::reset_display();
  KeyStreamDevice device(keys, count, per_pass);
  wj::attach_device(&device);
  const int status = wj::run_main_routine({.seed = seed});
  wj::attach_device(nullptr);

  if (status != 0) report_fault("the run did not end normally", device.passes);
  if (device.passes != static_cast<long>(quit_at) + 1) report_fault("the loop did not end at the first quit byte", device.passes);
  if (wj::the_display.mode != wj::Mode::text) report_fault("the run ended outside text mode", device.passes);
  if (wj::run_state().accum != nullptr) report_fault("the accum buffer was not released", device.passes);
  return 0;
}
