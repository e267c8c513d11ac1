// wobblejar: the animation, in a desktop window or in a terminal.
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "display/device.h"
#include "display/stop_signals.h"
#include "display/terminal/terminal.h"
#include "display/window/window.h"
#include "shell/command_line.h"
#include "shell/error_line.h"
#include "shell/main_routine.h"
#include "shell/settings.h"
#include "shell/version.h"
#include "shell/wobblejar_options.h"

namespace {

constexpr int bad_input = 2;

int fail(const std::string& message, bool point_to_help = false) {
  wj::write_error_line("wobblejar", message);
  if (point_to_help) std::fputs("Try 'wobblejar --help' for more information.\n", stderr);
  return bad_input;
}

// The stop signal (SIGINT, SIGTERM, SIGHUP) that ended the window's run; 0 if none did. The
// terminal ends by such a signal itself, once it has given the terminal back.
int stop_signal = 0;

std::unique_ptr<wj::Device> open_window(const wj::Settings& settings) {
  return wj::open_window_device({.rate = settings.rate,
                                 .fullscreen = settings.fullscreen,
                                 .renderer = settings.renderer,
                                 .screen_number = [] { return static_cast<int>(wj::run_state().screen); },
                                 .stopped_by_signal = [](int signal) { stop_signal = signal; }});
}

std::unique_ptr<wj::Device> open_terminal(const wj::Settings& settings) {
  return wj::open_terminal_device({.rate = settings.rate, .graphics = settings.terminal_graphics});
}

std::unique_ptr<wj::Device> open_device(const wj::Settings& settings) {
  using wj::OutputChoice;
  switch (settings.output) {
    case OutputChoice::window: return open_window(settings);
    case OutputChoice::terminal: return open_terminal(settings);
    case OutputChoice::automatic: break;
  }
  const std::string no_window = wj::why_no_graphical_display();
  if (no_window.empty()) return open_window(settings);
  if (wj::terminal_reachable()) return open_terminal(settings);
  throw std::runtime_error("nowhere to show the animation: " + no_window + ", and " + wj::terminal_unreachable_reason());
}

}  // namespace

// The program takes no arguments but --help and --version, and ignores any that are not options.
int main(int argc, char** argv) {
  wj::WobblejarRequest request{};
  try {
    request = wj::parse_wobblejar_arguments(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const wj::UsageError& e) {
    return fail(e.what(), true);
  }
  if (request == wj::WobblejarRequest::help) return wj::write_standard_output("wobblejar", wj::wobblejar_usage_text());
  if (request == wj::WobblejarRequest::version) return wj::write_standard_output("wobblejar", "wobblejar " WOBBLEJAR_VERSION "\n");
  wj::Settings settings;
  try {
    settings = wj::read_settings();
  } catch (const wj::SettingError& e) {
    return fail(e.what());
  }
  std::unique_ptr<wj::Device> device;
  try {
    device = open_device(settings);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  wj::attach_device(device.get());
  const int status = wj::run_main_routine({.seed = settings.seed});
  wj::attach_device(nullptr);
  device.reset();  // closes the window or gives the terminal back
  if (stop_signal != 0) wj::end_by_signal(stop_signal);  // as a shell expects: 128 + the signal
  return status;
}
