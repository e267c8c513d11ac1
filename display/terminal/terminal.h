#pragma once
// The terminal device: the animation in half-block cells of any terminal, or in real pixels on a
// terminal with the kitty graphics protocol, OSC 1337 inline images or sixel.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "display/device.h"
#include "display/device_choices.h"

namespace wj {

struct TerminalConfig {
  int rate = nominal_pass_rate;  // passes per second, 0 unpaced
  GraphicsChoice graphics = GraphicsChoice::automatic;
};

// True when standard input and output are a terminal.
bool terminal_reachable();
// Which of them is not, e.g. "standard output is not a terminal"; empty when both are.
std::string terminal_unreachable_reason();

// Takes over the terminal; throws std::runtime_error when it cannot.
std::unique_ptr<Device> open_terminal_device(const TerminalConfig& config);
// For a screensaver: what the person types, and any mouse event (which the picture then asks the
// terminal to report), types no key but calls input_came.
std::unique_ptr<Device> open_terminal_device(const TerminalConfig& config, std::function<void()> input_came);

}  // namespace wj
