// wobblejar-saver: the animation as a screensaver, in a daemon's window or fullscreen on its own.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "display/device.h"
#include "display/saver/saver.h"
#include "shell/clock.h"
#include "shell/error_line.h"
#include "shell/main_routine.h"
#include "shell/saver_options.h"
#include "shell/settings.h"
#include "shell/version.h"

namespace {

int fail(const std::string& message, int status) {
  wj::write_error_line("wobblejar-saver", message);
  if (status == 2) std::fputs("Try 'wobblejar-saver --help' for more information.\n", stderr);
  return status;
}

// The window a screensaver daemon hands its module, when it names one.
constexpr const char* daemon_window_variable = "XSCREENSAVER_WINDOW";

}  // namespace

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
  if (options.help) {
    std::fputs(usage_text, stdout);
    return 0;
  }
  if (options.version) {
    std::puts("wobblejar-saver " WOBBLEJAR_VERSION);
    return 0;
  }

  SaverConfig config;
  const char* daemon_window = std::getenv(daemon_window_variable);
  if (options.window_id) {
    config.target = Target::given_window;
    config.window = *options.window_id;
  } else if (daemon_window && *daemon_window) {
    const auto id = parse_window_id(daemon_window);
    if (!id) return fail(std::string(daemon_window_variable) + "='" + daemon_window + "' is not a window id", 2);
    config.target = Target::given_window;
    config.window = *id;
  } else if (options.root) {
    config.target = Target::given_window;
    config.window = 0;
  }
  const std::uint32_t seed = options.seed ? *options.seed : wj::calendar_seconds();
  config.schedule = {.start_screen = options.screen ? *options.screen : start_screen_for(seed),
                     .cycle_seconds = options.cycle_seconds,
                     .palette_seconds = options.palette_seconds,
                     .rate = options.rate ? *options.rate : settings.rate};

  std::unique_ptr<wj::Device> device;
  try {
    device = open_saver_device(config);
  } catch (const std::exception& e) {
    return fail(e.what(), 1);
  }
  wj::attach_device(device.get());
  const int status = wj::run_main_routine({.seed = seed});
  wj::attach_device(nullptr);
  device.reset();
  return status;
}
