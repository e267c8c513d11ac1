#pragma once
// An independent copy of the program's random sequence, so tests can tell which draws a routine took.
#include <cstdint>

namespace wj::test {

class Draws {
 public:
  explicit Draws(std::uint16_t seed) : next_(seed) {}
  int random() {
    next_ = next_ * 1103515245u + 12345u;
    return static_cast<int>((next_ / 65536u) % 32768u);
  }
  int percent() { return random() % 100; }

 private:
  std::uint32_t next_;
};

}  // namespace wj::test
