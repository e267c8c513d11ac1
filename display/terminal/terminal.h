#pragma once
// The terminal device: the animation in half-block cells of any terminal.
#include <memory>
#include <string>

#include "display/device.h"

namespace wj {

struct TerminalConfig {
  int rate = 70;  // passes per second, 0 unpaced
};

// True when standard input and output are a terminal.
bool terminal_reachable();
// Which of them is not, e.g. "standard output is not a terminal"; empty when both are.
std::string terminal_unreachable_reason();

// Takes over the terminal; throws std::runtime_error when it cannot.
std::unique_ptr<Device> open_terminal_device(const TerminalConfig& config);

}  // namespace wj
