/*
 * Builds a series file's name around its pass number.
 */
#include "display/recorder/record_plan.h"

namespace wj::record {

std::string format_series_name(const SeriesName& series, long pass) {
  std::string digits = std::to_string(pass);
  // Longer numbers stay whole, and the test keeps the unsigned subtraction from wrapping.
  if (static_cast<int>(digits.size()) < series.width) {
    digits.insert(0, static_cast<std::size_t>(series.width) - digits.size(), series.zero_pad ? '0' : ' ');
  }
  return series.prefix + digits + series.suffix;
}

}  // namespace wj::record
