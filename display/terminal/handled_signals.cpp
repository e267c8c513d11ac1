#include "display/terminal/handled_signals.h"

#include <string>

namespace wj {

std::vector<HandledSignal> handled_signals() {
  std::vector<HandledSignal> table(std::begin(named_handled_signals), std::end(named_handled_signals));
  // The names live as long as the program: one for each real-time signal, made once.
  static const std::vector<std::string> realtime_names = [] {
    std::vector<std::string> names;
    for (int n = SIGRTMIN; n <= SIGRTMAX; ++n) names.push_back("RTMIN+" + std::to_string(n - SIGRTMIN));
    return names;
  }();
  for (int n = SIGRTMIN; n <= SIGRTMAX; ++n) {
    table.push_back({n, realtime_names[static_cast<std::size_t>(n - SIGRTMIN)].c_str(), SignalAction::ends});
  }
  return table;
}

}  // namespace wj
