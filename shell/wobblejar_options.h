#pragma once
// wobblejar's command line: --help or --version, else the animation. Any other argument that starts
// with '-' is bad input; arguments that do not are ignored, as they always were.
#include <string>
#include <vector>

#include "shell/command_line.h"

namespace wj {

enum class WobblejarRequest { run, help, version };

// The first of --help and --version decides; throws UsageError on any other argument starting
// with '-'.
WobblejarRequest parse_wobblejar_arguments(const std::vector<std::string>& arguments);

// The --help text: the devices, the keys, the settings (from setting_table()) and the exit
// statuses, in one screenful of 80 columns.
std::string wobblejar_usage_text();

}  // namespace wj
