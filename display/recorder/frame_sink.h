#pragma once
// Where recorded passes go: one PNG, a GIF, an animated PNG or WebP, a video, or a numbered series of PNGs.
//
// A sink takes the frames as the run goes, then completes its file (finish) and, once the caller has
// seen that nothing stopped the run meanwhile, puts it in place (place). Every failure, running out
// of memory included, is a WriteError that names the file.
#include <cstdint>
#include <memory>
#include <string>

#include "display/display.h"
#include "display/widen.h"
#include "display/recorder/record_plan.h"

namespace wj::record {

class FrameSink {
 public:
  virtual ~FrameSink() = default;  // a sink destroyed before place leaves nothing behind

  // picture: 64000 palette indices. Throws WriteError.
  void add_frame(long pass, const std::uint8_t* picture, const Palette& palette);
  // Writes what is still to be written and syncs it, out of sight. Throws WriteError.
  void finish();
  // Puts the finished file in place. Throws WriteError.
  void place();
  virtual std::uint64_t bytes_written() const = 0;
  // The file holds only the last recorded pass; the caller may skip passes that cannot be the last.
  virtual bool keeps_last_frame_only() const { return false; }

 protected:
  virtual void write_frame(long pass, const std::uint8_t* picture, const Palette& palette) = 0;
  virtual void complete_file() {}
  virtual void place_file() {}
  virtual const std::string& file_in_hand() const = 0;  // the name an out-of-memory message gives
};

// Opens what the output needs at once, so that an unwritable place is found before the run.
// Throws WriteError (RefusedOutput for a name taken by something that is not a regular file).
std::unique_ptr<FrameSink> open_frame_sink(const RecordPlan& plan);

// The PNG encoding of one picture, 320 x 200 times scale, with a 256-entry PLTE and, unless square,
// pHYs saying its pixels are 5:6. Throws WriteError.
void write_png(std::FILE* file, const std::uint8_t* picture, const Palette& palette, int scale, bool square = false);

// The sinks of each output kind, for open_frame_sink.
std::unique_ptr<FrameSink> open_gif_sink(const RecordPlan& plan);
std::unique_ptr<FrameSink> open_video_sink(const RecordPlan& plan);  // MP4, WebM and animated PNG
std::unique_ptr<FrameSink> open_webp_sink(const RecordPlan& plan);

}  // namespace wj::record
