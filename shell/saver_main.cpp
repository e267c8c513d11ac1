// wobblejar-saver: the animation as a screensaver, in a daemon's window or fullscreen on its own.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "display/device.h"
#include "display/stop_signals.h"
#include "display/saver/saver.h"
#include "shell/clock.h"
#include "shell/command_line.h"
#include "shell/error_line.h"
#include "shell/main_routine.h"
#include "shell/saver_options.h"
#include "shell/settings.h"
#include "shell/terminal_saver.h"
#include "shell/version.h"

namespace {

// Status 2 marks a mistake in the options, the settings or the window id and adds the hint about
// --help; a device that cannot be opened ends with 1 and just the message.
int fail(const std::string& message, int status) {
  wj::write_error_line("wobblejar-saver", message);
  if (status == 2) std::fputs("Try 'wobblejar-saver --help' for more information.\n", stderr);
  return status;
}

// The stop signal (SIGINT, SIGTERM) that ended the run; 0 if none did.
int stop_signal = 0;

}  // namespace

// Settles options, settings, placement and seed before the device is opened, so that a refused
// value ends the run with nothing on display.
int main(int argc, char** argv) {
  using namespace wj::saver;
  Options options;
  wj::Settings settings;
  try {
    options = parse_options(std::vector<std::string>(argv + 1, argv + argc));
    settings = wj::read_settings();
  } catch (const wj::UsageError& e) {
    return fail(e.what(), 2);
  } catch (const wj::SettingError& e) {
    return fail(e.what(), 2);
  }
  if (options.help) return wj::write_standard_output("wobblejar-saver", usage_text);
  if (options.version) return wj::write_standard_output("wobblejar-saver", "wobblejar-saver " WOBBLEJAR_VERSION "\n");

  SaverConfig config;
  try {
    // In a terminal, a window handed down by a daemon is not where it draws.
    const Placement placement = choose_placement(options, options.terminal ? nullptr : std::getenv(daemon_window_variable));
    config.target = placement.target;
    config.window = placement.window;
  } catch (const wj::UsageError& e) {
    return fail(e.what(), 2);
  }
  // Needs config.window from the placement above, since it is mixed into the seed. The same seed
  // picks the start screen and feeds the random draw, so --seed fixes both unless --screen is
  // given.
  const std::uint32_t seed = options.seed ? *options.seed
                                          : mixed_seed(wj::calendar_seconds(), config.window,
                                                       static_cast<std::uint32_t>(getpid()));
  // Tests whether the option was given, not its value, so --screen 0 and --rate 0 count as
  // choices.
  config.schedule = {.start_screen = options.screen ? *options.screen : start_screen_for(seed),
                     .cycle_seconds = options.cycle_seconds,
                     .palette_seconds = options.palette_seconds,
                     .rate = options.rate ? *options.rate : settings.rate};
  // Just notes the number; acting on it waits until the device has been closed.
  config.stopped_by_signal = [](int signal) { stop_signal = signal; };

  std::unique_ptr<wj::Device> device;
  try {
    device = options.terminal ? wj::open_terminal_saver(config.schedule, settings.terminal_graphics)
                              : open_saver_device(config);
  } catch (const std::exception& e) {
    return fail(e.what(), 1);
  }
  // Ownership stays with the unique_ptr, so the device must be detached before the reset below or
  // the display would keep a dangling pointer.
  wj::attach_device(device.get());
  const int status = wj::run_main_routine({.seed = seed});
  wj::attach_device(nullptr);
  // Destroyed before the process may end by signal, because such an end runs no destructors.
  device.reset();
  if (stop_signal != 0) wj::end_by_signal(stop_signal);  // as a daemon or a shell expects: 128 + the signal
  return status;
}
