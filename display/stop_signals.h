#pragma once
// Stop signals noted for later. While a StopSignals lives, each of its signals only records that it
// came; the device that owns it looks at raised() at its next key poll or wait and ends the run through
// the program's own shutdown. When it goes, the handlers it replaced are back. One lives at a time.
#include <initializer_list>
#include <vector>

#include <signal.h>

namespace wj {

class StopSignals {
 public:
  explicit StopSignals(std::initializer_list<int> signals);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The last of the signals that came, or 0 when none has.
  int raised() const;

 private:
  struct Replaced {
    int signal;
    struct sigaction action;
  };
  std::vector<Replaced> replaced_;
};

// Ends the process by signal as its default action would, for a parent that looks at how it ended
// (a shell gives 128 + signal). Returns only if the default action does not end the process.
void end_by_signal(int signal);

}  // namespace wj
