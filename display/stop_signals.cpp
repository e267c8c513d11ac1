/*
 * Keeps the latest stop signal in one process-wide variable, written by a handler that does
 * nothing else, and can end the process through a signal's default action.
 */
#include "display/stop_signals.h"

#include <csignal>

namespace wj {
namespace {

volatile std::sig_atomic_t last_raised = 0;

extern "C" void note_stop_signal(int signal) { last_raised = signal; }

}  // namespace

StopSignals::StopSignals(std::initializer_list<int> signals) {
  last_raised = 0;
  struct sigaction action {};
  action.sa_handler = note_stop_signal;
  sigemptyset(&action.sa_mask);
  for (const int signal : signals) {
    Replaced old{signal, {}};
    // Only handlers really replaced are kept, so the destructor restores no others.
    if (sigaction(signal, &action, &old.action) == 0) replaced_.push_back(old);
  }
}

StopSignals::~StopSignals() {
  for (const Replaced& old : replaced_) sigaction(old.signal, &old.action, nullptr);
}

int StopSignals::raised() const { return last_raised; }

void end_by_signal(int signal) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal);
  // A blocked signal would stay pending after raise() instead of ending the process.
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  raise(signal);
}

}  // namespace wj
