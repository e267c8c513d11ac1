// An animated WebP through libwebp's animation encoder: every recorded pass one lossless frame, each
// starting at its time on the 70-a-second clock rounded to the millisecond, so that frames last 14 or
// 15 ms (every / 70 s, rounded, with --every) and n frames last n * every / 70 s to the millisecond.
// The encoder keeps only the rectangle that changed and chooses how each frame is blended and
// disposed; it holds the encoded frames until the end, when the file is assembled and written.
#include <webp/encode.h>
#include <webp/mux.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "display/display.h"
#include "display/recorder/frame_sink.h"
#include "display/recorder/output_file.h"
#include "display/recorder/pixel_blocks.h"

namespace wj::record {
namespace {

constexpr long long passes_per_second = nominal_pass_rate;
constexpr long long milliseconds = 1000;
constexpr long long longest_duration = (1 << 24) - 1;  // milliseconds, the 24 bits of a frame's duration
// Lossless effort: quality 75 at method 4 is libwebp's own default, and comes well under the size of
// the run's GIF at a few hundred frames a second.
constexpr float lossless_effort = 75;
constexpr int lossless_method = 4;

// When recorded frame n (from 0) starts, in milliseconds: its time on the run's clock, rounded. Within
// an int: 100000000 passes last 1428571429 ms.
int frame_start(long long frame, long every) {
  return static_cast<int>((frame * every * milliseconds + passes_per_second / 2) / passes_per_second);
}

struct EncoderDelete {
  void operator()(WebPAnimEncoder* encoder) const { WebPAnimEncoderDelete(encoder); }
};

class WebpSink final : public FrameSink {
 public:
  explicit WebpSink(const RecordPlan& plan) : file_(plan.output), scale_(plan.scale), every_(plan.every) {
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config_)) file_.fail("this libwebp is not the one built against");
    options.anim_params.loop_count = 0;  // for ever
    options.allow_mixed = 0;             // every frame lossless
    encoder_.reset(WebPAnimEncoderNew(width(), height(), &options));
    if (!encoder_) throw std::bad_alloc();
    config_.lossless = 1;
    config_.quality = lossless_effort;
    config_.method = lossless_method;
    config_.exact = 1;
    if (!WebPPictureInit(&picture_)) file_.fail("this libwebp is not the one built against");
    picture_.use_argb = 1;
    picture_.width = width();
    picture_.height = height();
    if (!WebPPictureAlloc(&picture_)) throw std::bad_alloc();
  }
  ~WebpSink() override { WebPPictureFree(&picture_); }
  std::uint64_t bytes_written() const override { return bytes_; }

 private:
  int width() const { return picture_width * scale_; }
  int height() const { return picture_height * scale_; }

  void write_frame(long, const std::uint8_t* picture, const Palette& palette) override {
    const int start = frame_start(frames_, every_);
    hold_last_frame_until(start);
    replicate_pixels(picture, scale_, argb_words(palette), reinterpret_cast<std::uint8_t*>(picture_.argb),
                     static_cast<std::ptrdiff_t>(picture_.argb_stride * sizeof *picture_.argb));
    add_picture(start);
    ++frames_;
  }

  void add_picture(int start) {
    if (!WebPAnimEncoderAdd(encoder_.get(), &picture_, start, &config_)) fail_encoder(picture_.error_code);
    last_start_ = start;
  }

  // A frame longer than a duration holds (about 4.7 hours) is given again, as often as it takes; the
  // encoder adds each repeat to the duration before it, which it splits where it must.
  void hold_last_frame_until(int start) {
    while (frames_ > 0 && start - last_start_ >= longest_duration) {
      add_picture(static_cast<int>(last_start_ + longest_duration - 1));
    }
  }

  void complete_file() override {
    // The end of the last frame, then the whole file at once.
    const int end = frame_start(frames_, every_);
    hold_last_frame_until(end);
    if (!WebPAnimEncoderAdd(encoder_.get(), nullptr, end, nullptr)) fail_encoder(VP8_ENC_OK);
    WebPData data;
    WebPDataInit(&data);
    // With frames that decode, the one way to fail to assemble them is to run out of memory.
    if (!WebPAnimEncoderAssemble(encoder_.get(), &data)) throw std::bad_alloc();
    const std::unique_ptr<WebPData, decltype(&WebPDataClear)> held(&data, WebPDataClear);
    encoder_.reset();  // the encoded frames are no longer needed
    if (std::fwrite(data.bytes, 1, data.size, file_.stream()) != data.size) file_.fail(std::strerror(errno));
    bytes_ = file_.complete();
  }
  void place_file() override { file_.place(); }
  const std::string& file_in_hand() const override { return file_.path(); }

  [[noreturn]] void fail_encoder(WebPEncodingError error) {
    if (error == VP8_ENC_ERROR_OUT_OF_MEMORY) throw std::bad_alloc();
    file_.fail(std::string("WebP encoder: ") + WebPAnimEncoderGetError(encoder_.get()));
  }

  OutputFile file_;
  int scale_;
  long every_;
  WebPConfig config_{};
  WebPPicture picture_{};
  std::unique_ptr<WebPAnimEncoder, EncoderDelete> encoder_;
  long long frames_ = 0;
  int last_start_ = 0;  // of the picture last given to the encoder
  std::uint64_t bytes_ = 0;
};

}  // namespace

std::unique_ptr<FrameSink> open_webp_sink(const RecordPlan& plan) { return std::make_unique<WebpSink>(plan); }

}  // namespace wj::record
