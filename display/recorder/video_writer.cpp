// MP4 (H.264) and WebM (VP9) through FFmpeg's libraries: each recorded pass is one frame, widened by
// pixel replication to the scale, turned into yuv420p and encoded as the run goes; the container's time
// base makes the frames last every / 70 s each. The muxer writes through the output file's descriptor,
// and reads it back for the MP4's index at the front (+faststart).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "display/display.h"
#include "display/recorder/frame_sink.h"
#include "display/recorder/output_file.h"

namespace wj::record {
namespace {

constexpr int passes_per_second = nominal_pass_rate;
constexpr int io_buffer_size = 64 * 1024;
constexpr int keyframe_interval = 250;    // frames: a seek point every 3.6 s at 70 frames/s
constexpr std::size_t rgb_padding = 64;  // bytes past the picture that the converter may read

// How each kind is encoded. yuv420p halves the colour's resolution, which alone caps the PSNR of a
// saturated palette near 33 dB; the settings keep every frame above 30 dB. H.264: constant quality 17,
// tuned for PSNR (the psycho-visual optimisations, which trade PSNR for perceived texture, off), medium
// preset, some 600 frames/s at 320 x 200. VP9: constant quality 26 with no bit-rate target, the good
// deadline at speed 4, rows encoded in parallel; some 75 frames/s at 320 x 200.
struct VideoFormat {
  OutputKind kind;
  const char* muxer;
  const char* encoder;
  const char* what;  // the encoder's format, for a message
  std::vector<std::pair<const char*, const char*>> encoder_options, muxer_options;
};

const VideoFormat video_formats[] = {
    {OutputKind::mp4, "mp4", "libx264", "H.264", {{"preset", "medium"}, {"tune", "psnr"}, {"crf", "17"}},
     {{"movflags", "+faststart"}}},
    {OutputKind::webm, "webm", "libvpx-vp9", "VP9",
     {{"crf", "26"}, {"b", "0"}, {"deadline", "good"}, {"cpu-used", "4"}, {"row-mt", "1"}}, {}},
};

const VideoFormat& format_of(OutputKind kind) {
  for (const VideoFormat& format : video_formats) {
    if (format.kind == kind) return format;
  }
  return video_formats[0];
}

std::string describe_error(int code) {
  if (code == AVERROR(ENOMEM)) throw std::bad_alloc();
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The output file's descriptor as the muxer's writer (and, for +faststart, its reader). The first
// failed write's errno is kept, since the system's message says more than the muxer's.
struct Descriptor {
  int fd;
  int write_error = 0;
  std::int64_t read_at = 0;  // the reader's own position
};

#if LIBAVFORMAT_VERSION_MAJOR >= 61
using WrittenBytes = const std::uint8_t*;
#else
using WrittenBytes = std::uint8_t*;
#endif

int write_bytes(void* opaque, WrittenBytes bytes, int size) {
  auto* d = static_cast<Descriptor*>(opaque);
  for (int done = 0; done < size;) {
    const ssize_t n = ::write(d->fd, bytes + done, static_cast<std::size_t>(size - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (d->write_error == 0) d->write_error = errno;
      return AVERROR(errno);
    }
    done += static_cast<int>(n);
  }
  return size;
}

int read_bytes(void* opaque, std::uint8_t* bytes, int size) {
  auto* d = static_cast<Descriptor*>(opaque);
  const ssize_t n = ::pread(d->fd, bytes, static_cast<std::size_t>(size), d->read_at);
  if (n < 0) return AVERROR(errno);
  if (n == 0) return AVERROR_EOF;
  d->read_at += n;
  return static_cast<int>(n);
}

std::int64_t size_of(int fd) {
  struct ::stat info {};
  return ::fstat(fd, &info) == 0 ? info.st_size : AVERROR(errno);
}

std::int64_t seek_writer(void* opaque, std::int64_t offset, int whence) {
  auto* d = static_cast<Descriptor*>(opaque);
  if (whence & AVSEEK_SIZE) return size_of(d->fd);
  const off_t at = ::lseek(d->fd, offset, whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : at;
}

std::int64_t seek_reader(void* opaque, std::int64_t offset, int whence) {
  auto* d = static_cast<Descriptor*>(opaque);
  if (whence & AVSEEK_SIZE) return size_of(d->fd);
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: d->read_at = offset; break;
    case SEEK_CUR: d->read_at += offset; break;
    default: return AVERROR(EINVAL);
  }
  return d->read_at;
}

AVIOContext* open_io(Descriptor* d, bool writing) {
  auto* buffer = static_cast<unsigned char*>(av_malloc(io_buffer_size));
  if (buffer == nullptr) throw std::bad_alloc();
  AVIOContext* io = avio_alloc_context(buffer, io_buffer_size, writing ? 1 : 0, d, writing ? nullptr : read_bytes,
                                       writing ? write_bytes : nullptr, writing ? seek_writer : seek_reader);
  if (io == nullptr) {
    av_free(buffer);
    throw std::bad_alloc();
  }
  return io;
}

void close_io(AVIOContext* io) {
  if (io == nullptr) return;
  av_freep(&io->buffer);
  avio_context_free(&io);
}

// The muxer opens the output again only to read it back (+faststart): a reader over the same descriptor.
int open_reader(AVFormatContext* muxer, AVIOContext** io, const char*, int flags, AVDictionary**) {
  if ((flags & AVIO_FLAG_WRITE) != 0) return AVERROR(EPERM);
  auto* writer = static_cast<Descriptor*>(muxer->opaque);
  auto* reader = new (std::nothrow) Descriptor{writer->fd};
  if (reader == nullptr) return AVERROR(ENOMEM);
  try {
    *io = open_io(reader, false);
  } catch (const std::bad_alloc&) {
    delete reader;
    return AVERROR(ENOMEM);
  }
  return 0;
}

int close_reader(AVFormatContext*, AVIOContext* io) {
  delete static_cast<Descriptor*>(io->opaque);
  close_io(io);
  return 0;
}

class VideoSink final : public FrameSink {
 public:
  explicit VideoSink(const RecordPlan& plan)
      : file_(plan.output), format_(format_of(plan.kind)), scale_(plan.scale), every_(plan.every) {
    av_log_set_level(AV_LOG_QUIET);  // failures are reported here, in one line
    descriptor_.fd = file_.descriptor();
    open_encoder();
    open_muxer();
    // The converter's vector loads read up to a few bytes past the last pixel.
    rgb_.resize(static_cast<std::size_t>(width() * 3) * height() + rgb_padding);
  }
  ~VideoSink() override {
    if (muxer_ != nullptr) {
      close_io(muxer_->pb);
      muxer_->pb = nullptr;
      avformat_free_context(muxer_);
    }
    avcodec_free_context(&encoder_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    sws_freeContext(converter_);
  }
  std::uint64_t bytes_written() const override { return bytes_; }

 private:
  int width() const { return picture_width * scale_; }
  int height() const { return picture_height * scale_; }

  void open_encoder() {
    const AVCodec* codec = avcodec_find_encoder_by_name(format_.encoder);
    if (codec == nullptr) {
      file_.fail(std::string("this system's libavcodec has no ") + format_.encoder + " encoder for " + format_.what);
    }
    encoder_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (encoder_ == nullptr || frame_ == nullptr || packet_ == nullptr) throw std::bad_alloc();
    encoder_->width = width();
    encoder_->height = height();
    encoder_->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder_->time_base = AVRational{static_cast<int>(every_), passes_per_second};
    encoder_->framerate = AVRational{passes_per_second, static_cast<int>(every_)};
    encoder_->gop_size = keyframe_interval;
    encoder_->thread_count = 0;  // as many as the machine has
    encoder_->color_range = AVCOL_RANGE_MPEG;
    encoder_->colorspace = AVCOL_SPC_BT709;
    encoder_->color_primaries = AVCOL_PRI_BT709;
    encoder_->color_trc = AVCOL_TRC_IEC61966_2_1;
    if (av_guess_format(format_.muxer, nullptr, nullptr)->flags & AVFMT_GLOBALHEADER) {
      encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    AVDictionary* options = nullptr;
    for (const auto& [key, value] : format_.encoder_options) av_dict_set(&options, key, value, 0);
    const int opened = avcodec_open2(encoder_, codec, &options);
    av_dict_free(&options);
    if (opened < 0) file_.fail(std::string(format_.encoder) + ": " + describe_error(opened));

    frame_->format = AV_PIX_FMT_YUV420P;
    frame_->width = width();
    frame_->height = height();
    if (const int made = av_frame_get_buffer(frame_, 0); made < 0) file_.fail(describe_error(made));
    converter_ = sws_getContext(width(), height(), AV_PIX_FMT_RGB24, width(), height(), AV_PIX_FMT_YUV420P,
                                SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
    if (converter_ == nullptr) throw std::bad_alloc();
    // The palette's colours are full-range RGB; the video is BT.709, limited range, as players expect.
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(converter_, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
  }

  void open_muxer() {
    if (avformat_alloc_output_context2(&muxer_, nullptr, format_.muxer, file_.path().c_str()) < 0) {
      throw std::bad_alloc();
    }
    muxer_->opaque = &descriptor_;
    muxer_->pb = open_io(&descriptor_, true);
    muxer_->flags |= AVFMT_FLAG_CUSTOM_IO;
    muxer_->io_open = open_reader;
    muxer_->io_close2 = close_reader;
    stream_ = avformat_new_stream(muxer_, nullptr);
    if (stream_ == nullptr) throw std::bad_alloc();
    stream_->time_base = encoder_->time_base;
    stream_->avg_frame_rate = encoder_->framerate;
    stream_->r_frame_rate = encoder_->framerate;
    check_muxer(avcodec_parameters_from_context(stream_->codecpar, encoder_));
    AVDictionary* options = nullptr;
    for (const auto& [key, value] : format_.muxer_options) av_dict_set(&options, key, value, 0);
    const int written = avformat_write_header(muxer_, &options);
    av_dict_free(&options);
    check_muxer(written);
  }

  void write_frame(long, const std::uint8_t* picture, const Palette& palette) override {
    fill_rgb(picture, palette);
    if (const int writable = av_frame_make_writable(frame_); writable < 0) file_.fail(describe_error(writable));
    const std::uint8_t* const source[] = {rgb_.data()};
    const int source_stride[] = {width() * 3};
    sws_scale(converter_, source, source_stride, 0, height(), frame_->data, frame_->linesize);
    frame_->pts = frames_++;
    encode(frame_);
  }

  // The picture through the palette, each pixel a scale x scale block.
  void fill_rgb(const std::uint8_t* picture, const Palette& palette) {
    std::array<std::array<std::uint8_t, 3>, 256> colours{};
    for (int i = 0; i < 256; ++i) {
      colours[i] = {widen_component(palette[i].red), widen_component(palette[i].green),
                    widen_component(palette[i].blue)};
    }
    const std::size_t row_bytes = static_cast<std::size_t>(width()) * 3;
    std::uint8_t* out = rgb_.data();
    for (int y = 0; y < picture_height; ++y) {
      std::uint8_t* row = out;
      for (int x = 0; x < picture_width; ++x) {
        const auto& rgb = colours[picture[y * picture_width + x]];
        for (int copy = 0; copy < scale_; ++copy, out += 3) std::memcpy(out, rgb.data(), 3);
      }
      for (int copy = 1; copy < scale_; ++copy, out += row_bytes) std::memcpy(out, row, row_bytes);
    }
  }

  // Sends a frame (nullptr: the end) and writes every packet the encoder has ready.
  void encode(const AVFrame* frame) {
    const int sent = avcodec_send_frame(encoder_, frame);
    if (sent < 0) file_.fail(std::string(format_.encoder) + ": " + describe_error(sent));
    for (;;) {
      const int received = avcodec_receive_packet(encoder_, packet_);
      if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
      if (received < 0) file_.fail(std::string(format_.encoder) + ": " + describe_error(received));
      av_packet_rescale_ts(packet_, encoder_->time_base, stream_->time_base);
      packet_->stream_index = stream_->index;
      check_muxer(av_interleaved_write_frame(muxer_, packet_));
    }
  }

  void complete_file() override {
    encode(nullptr);
    check_muxer(av_write_trailer(muxer_));
    avio_flush(muxer_->pb);
    if (descriptor_.write_error != 0) file_.fail(std::strerror(descriptor_.write_error));
    bytes_ = file_.complete();
  }
  void place_file() override { file_.place(); }
  const std::string& file_in_hand() const override { return file_.path(); }

  // A failed write says what the system said; any other failure names the muxer.
  void check_muxer(int result) {
    if (descriptor_.write_error != 0) file_.fail(std::strerror(descriptor_.write_error));
    if (result < 0) file_.fail(std::string(format_.muxer) + " muxer: " + describe_error(result));
  }

  OutputFile file_;
  const VideoFormat& format_;
  int scale_;
  long every_;
  Descriptor descriptor_{-1};
  AVCodecContext* encoder_ = nullptr;
  AVFormatContext* muxer_ = nullptr;
  AVStream* stream_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* converter_ = nullptr;
  std::vector<std::uint8_t> rgb_;
  std::int64_t frames_ = 0;
  std::uint64_t bytes_ = 0;
};

}  // namespace

std::unique_ptr<FrameSink> open_video_sink(const RecordPlan& plan) { return std::make_unique<VideoSink>(plan); }

}  // namespace wj::record
