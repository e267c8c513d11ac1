/*
 * Moves due script bytes into a waiting line and from there into the key queue, checking for room
 * before each push because push_key drops a byte when full.
 */
#include "display/key_feed.h"

#include "display/display.h"

namespace wj {

void KeyFeed::feed(long pass) {
  while (next_script_ < script_.size() && script_[next_script_].pass <= pass) {
    line_.push_back(script_[next_script_++].byte);
  }
  // Emptied at each poll, so entered() covers the latest feed alone.
  entered_.clear();
  while (!line_.empty() && free_key_slots() > 0) {
    push_key(line_.front());
    entered_.push_back(line_.front());
    line_.pop_front();
  }
}

void KeyFeed::clear() {
  line_.clear();
  next_script_ = script_.size();
  entered_.clear();
}

}  // namespace wj
