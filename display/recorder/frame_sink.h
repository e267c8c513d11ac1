#pragma once
// Where recorded passes go: one PNG, a GIF, or a numbered series of PNGs.
#include <cstdint>
#include <memory>
#include <string>

#include "display/display.h"
#include "display/widen.h"
#include "display/recorder/record_plan.h"

namespace wj::record {

class FrameSink {
 public:
  virtual ~FrameSink() = default;  // a sink destroyed before finish leaves nothing behind
  // picture: 64000 palette indices. Throws WriteError.
  virtual void add_frame(long pass, const std::uint8_t* picture, const Palette& palette) = 0;
  virtual void finish() = 0;  // completes every file; throws WriteError
  virtual std::uint64_t bytes_written() const = 0;
};

// Opens what the output needs at once, so that an unwritable place is found before the run.
std::unique_ptr<FrameSink> open_frame_sink(const RecordPlan& plan);

// The PNG encoding of one picture, 320 x 200 times scale, with a 256-entry PLTE. Throws WriteError.
void write_png(std::FILE* file, const std::uint8_t* picture, const Palette& palette, int scale);

}  // namespace wj::record
