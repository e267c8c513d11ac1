#pragma once
// The line that shows how a long recording is going, on a terminal: the passes done of all, the passes a
// second so far, and the time left at that rate. Pure: the caller says how long the run has taken.
#include <string>

namespace wj::record {

// pass: passes done, 0..passes; seconds: since the run began. "pass 1200 of 70000, 2400 passes/s,
// 0:28 left"; the rate and time left are left out until there is a rate to go by.
std::string describe_progress(long pass, long passes, double seconds);

}  // namespace wj::record
