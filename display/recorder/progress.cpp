/*
 * Estimates the time left from the average rate since the run began, so a slow stretch early on
 * keeps weighing on the figure.
 */
#include "display/recorder/progress.h"

#include <cmath>
#include <cstdio>

namespace wj::record {
namespace {

constexpr long seconds_per_minute = 60, seconds_per_hour = 3600;

// 0:07, 12:34 or 1:02:03; a part of a second counts as a second.
std::string describe_time(double seconds) {
  // Rounded up before it is split into fields, so 59.2 s becomes 60 and prints as 1:00, never as
  // 0:60.
  const long whole = static_cast<long>(std::ceil(seconds));
  char text[32];
  if (whole >= seconds_per_hour) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / seconds_per_hour,
                  whole % seconds_per_hour / seconds_per_minute, whole % seconds_per_minute);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / seconds_per_minute, whole % seconds_per_minute);
  }
  return text;
}

}  // namespace

std::string describe_progress(long pass, long passes, double seconds) {
  std::string line = "pass " + std::to_string(pass) + " of " + std::to_string(passes);
  // Past this point both divisors are above zero: seconds for the rate, and the rate for the time
  // left.
  if (pass <= 0 || seconds <= 0) return line;
  const double rate = static_cast<double>(pass) / seconds;
  char text[64];
  std::snprintf(text, sizeof text, ", %.0f passes/s, ", rate);
  return line + text + describe_time(static_cast<double>(passes - pass) / rate) + " left";
}

}  // namespace wj::record
