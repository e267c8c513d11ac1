/*
 * The public calls wrap the virtual ones that sinks override, turning bad_alloc into a WriteError,
 * while other exceptions pass through unchanged. open_frame_sink picks the sink by the plan's kind
 * and treats allocation failures the same way.
 */
#include "display/recorder/frame_sink.h"

#include <new>

#include "display/recorder/output_file.h"

namespace wj::record {
namespace {

constexpr const char* out_of_memory = ": out of memory";

}  // namespace

void FrameSink::add_frame(long pass, const std::uint8_t* picture, const Palette& palette) {
  try {
    write_frame(pass, picture, palette);
  } catch (const std::bad_alloc&) {
    // The name is asked for after the failure, so it reflects the sink's state at that moment.
    throw WriteError("cannot write " + file_in_hand() + out_of_memory);
  }
}

void FrameSink::finish() {
  try {
    complete_file();
  } catch (const std::bad_alloc&) {
    throw WriteError("cannot write " + file_in_hand() + out_of_memory);
  }
}

void FrameSink::place() { place_file(); }

std::unique_ptr<FrameSink> open_png_sink(const RecordPlan& plan);
std::unique_ptr<FrameSink> open_series_sink(const RecordPlan& plan);

std::unique_ptr<FrameSink> open_frame_sink(const RecordPlan& plan) {
  try {
    switch (plan.kind) {
      case OutputKind::png: return open_png_sink(plan);
      case OutputKind::png_series: return open_series_sink(plan);
      case OutputKind::gif: return open_gif_sink(plan);
      case OutputKind::mp4:
      case OutputKind::webm:
      case OutputKind::apng: return open_video_sink(plan);
      case OutputKind::webp: return open_webp_sink(plan);
    }
  } catch (const std::bad_alloc&) {
    // No sink exists yet to ask for its file, so the name comes from the plan.
    throw WriteError("cannot write " + plan.output + out_of_memory);
  }
  // Reached only when kind matches no case above.
  return nullptr;
}

}  // namespace wj::record
