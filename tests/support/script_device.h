#pragma once
// A device driven by a script: start keys for the wait, then bytes typed before chosen key polls.
// It keeps what a person would have seen: every console text, every mode switch, and a snapshot of
// the run at each key poll.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "display/device.h"
#include "display/display.h"
#include "shell/main_routine.h"

namespace wj::test {

class ScriptDevice : public Device {
 public:
  std::vector<std::uint8_t> start_keys = {0x0D};  // typed together at the first wait
  std::map<long, std::vector<std::uint8_t>> keys;  // pass -> bytes typed just before its key poll
  long last_pass = 100000;                          // ESC is typed here if nothing ended the run before
  std::function<void(long pass)> on_poll;           // called at each key poll, before its keys are typed

  std::string text;
  std::vector<Mode> modes;
  long passes = 0;

  void mode_changed(Mode mode) override { modes.push_back(mode); }
  void text_written(std::string_view written) override { text += written; }
  void key_poll() override {
    ++passes;
    if (on_poll) on_poll(passes);
    if (auto it = keys.find(passes); it != keys.end())
      for (std::uint8_t byte : it->second) push_key(byte);
    if (passes == last_pass) push_key(0x1B);
  }
  void wait_for_key() override {
    if (!started) {
      started = true;
      for (std::uint8_t byte : start_keys) push_key(byte);
    } else {
      hold_key(0x1B);
    }
  }

 private:
  bool started = false;
};

}  // namespace wj::test
