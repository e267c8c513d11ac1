#pragma once
// Key bytes on their way into the key queue, held until it has room, so that none is lost.
//
// Every device that types keys for a person puts them here: the recorder's key script, the page's
// script and its key presses, the screensaver's schedule. At each key poll the scripted bytes due
// by that pass join the line behind any that still wait, and the line moves into the key queue,
// first in first out, as far as the queue has room; what does not fit waits for the next key poll.
// So one list of keys gives one run on every device, however many fall on one pass.
//
// Pure: no clock, no I/O; the device passes the pass number in.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <utility>
#include <vector>

namespace wj {

struct ScriptedKey {
  long pass;          // joins the line just before the key poll of this pass (passes from 1)
  std::uint8_t byte;
};

class KeyFeed {
 public:
  KeyFeed() = default;
  explicit KeyFeed(std::vector<ScriptedKey> script) : script_(std::move(script)) {}  // passes never decrease

  // A scripted byte after those already given (its pass no earlier than theirs).
  void script(ScriptedKey key) { script_.push_back(key); }
  // A byte typed now: it joins the line at once.
  void type(std::uint8_t byte) { line_.push_back(byte); }

  // At the key poll of pass (0 before the first pass): the scripted bytes due join the line, and
  // the line enters the key queue as far as it has room. entered() gives the bytes that went in.
  void feed(long pass);
  std::span<const std::uint8_t> entered() const { return entered_; }

  bool waiting() const { return !line_.empty(); }  // bytes wait in the line for room
  // Drops the line and every scripted byte not yet due, as a run's end does.
  void clear();

 private:
  std::vector<ScriptedKey> script_;
  std::size_t next_script_ = 0;
  std::deque<std::uint8_t> line_;
  std::vector<std::uint8_t> entered_;
};

}  // namespace wj
