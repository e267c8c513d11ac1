/*
 * Turns the argument list into one request and builds the help text. The parser prints nothing
 * itself: it returns the request or throws UsageError, and main acts on either. The help is a
 * fixed head and tail around one line per entry of setting_table(), so a setting added there
 * appears here unprompted.
 */
#include "shell/wobblejar_options.h"

#include "shell/settings.h"

namespace wj {

namespace {

constexpr std::size_t line_width = 79;
constexpr std::size_t setting_column = 31;

const char* const usage_head =
    "Usage: wobblejar [--help | --version]\n"
    "Soft glowing blobs in 320 x 200 and 256 colours: in a desktop window when a\n"
    "graphical display is reachable, else in the terminal.\n"
    "\n"
    "Keys: any key starts it; then SPACE shows the next of eight screens, p loads a\n"
    "new random palette, any other key ends it. F11 or Alt+Enter: window fullscreen.\n"
    "\n"
    "Settings, from the environment (an empty value counts as unset):\n";

const char* const usage_tail =
    "\n"
    "Exit status: 0 after a normal end; 1 when the accum buffer cannot be allocated;\n"
    "2 for a bad argument or setting, nowhere to show the animation, or a terminal\n"
    "that cannot move its cursor; 3 when the window's display is lost. SIGINT,\n"
    "SIGTERM and SIGHUP end it by that signal once the screen is given back.\n";

// "  NAME  accepted (unset: fallback)", the fallback only where it fits the line.
std::string describe_setting(const SettingInfo& setting) {
  std::string line = std::string("  ") + setting.name;
  line.append(line.size() < setting_column ? setting_column - line.size() : 1, ' ');
  line += setting.accepted;
  const std::string fallback = std::string(" (unset: ") + setting.fallback + ")";
  // WOBBLEJAR_TERMINAL_GRAPHICS just fits at 31 + 32 + 14 = 77 columns; WOBBLEJAR_OUTPUT would
  // need 124, so its fallback is left out.
  if (line.size() + fallback.size() <= line_width) line += fallback;
  return line + "\n";
}

}  // namespace

WobblejarRequest parse_wobblejar_arguments(const std::vector<std::string>& arguments) {
  WobblejarRequest request = WobblejarRequest::run;
  // The scan goes on after a match, so "--version --help" gives version, yet "--help --bogus"
  // still throws. A lone "-" throws too.
  for (const std::string& argument : arguments) {
    if (argument.empty() || argument[0] != '-') continue;
    if (argument == "--help" || argument == "--version") {
      if (request == WobblejarRequest::run) {
        request = argument == "--help" ? WobblejarRequest::help : WobblejarRequest::version;
      }
      continue;
    }
    throw UsageError("unknown option '" + argument + "'");
  }
  return request;
}

std::string wobblejar_usage_text() {
  std::string text = usage_head;
  for (const SettingInfo& setting : setting_table()) text += describe_setting(setting);
  return text + usage_tail;
}

}  // namespace wj
