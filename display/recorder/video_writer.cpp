// MP4 (H.264), WebM (VP9) and animated PNG through FFmpeg's libraries: each recorded pass is one frame,
// widened by pixel replication to the scale, turned into the encoder's pixels (yuv420p for a video; the
// picture's indices and palette, or true colour where the palette may change, for the PNG) and encoded
// as the run goes; the container's time base makes the frames last every / 70 s each. The muxer writes
// through the output file's descriptor, and reads it back for the MP4's index at the front (+faststart).
//
// The animated PNG is FFmpeg's APNG encoder: it writes each frame as the rectangle that changed since
// the one before, and tries every blend and dispose operation on it, keeping whichever compresses best.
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

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "display/display.h"
#include "display/recorder/frame_sink.h"
#include "display/recorder/output_file.h"
#include "display/recorder/pixel_blocks.h"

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
//
// The animated PNG loops for ever, as the GIF does, at zlib's default level (its best takes four times as
// long for 1 to 4 % less). Its filter is the one that makes the smallest files and is among the fastest:
// Paeth for the indices (a sixth smaller than none, and smaller than the choice row by row), none for
// true colour (a sixth smaller than Paeth, which smears the colours' three bytes into each other).
struct VideoFormat {
  OutputKind kind;
  const char* muxer;
  const char* encoder;
  const char* what;  // the encoder's format, for a message
  AVPixelFormat pixels, pixels_when_palette_changes;
  std::vector<std::pair<const char*, const char*>> encoder_options, muxer_options;
  std::vector<std::pair<const char*, const char*>> options_when_palette_changes;  // over encoder_options
};

const VideoFormat video_formats[] = {
    {OutputKind::mp4, "mp4", "libx264", "H.264", AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P,
     {{"preset", "medium"}, {"tune", "psnr"}, {"crf", "17"}}, {{"movflags", "+faststart"}}, {}},
    {OutputKind::webm, "webm", "libvpx-vp9", "VP9", AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P,
     {{"crf", "26"}, {"b", "0"}, {"deadline", "good"}, {"cpu-used", "4"}, {"row-mt", "1"}},
     {{"write_crc32", "0"}}, {}},
    {OutputKind::apng, "apng", "apng", "APNG", AV_PIX_FMT_PAL8, AV_PIX_FMT_RGB24,
     {{"pred", "paeth"}}, {{"plays", "0"}}, {{"pred", "none"}}},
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

// The shape the file says its pixels have: 1:1 with --square.
// FFmpeg's PNG encoder writes the sample aspect's numerator as the pixels per unit on x, the reverse of
// what pHYs means (more pixels per unit is a narrower pixel); given the inverse, it writes 6:5.
AVRational sample_aspect(const RecordPlan& plan) {
  if (plan.square) return {1, 1};
  if (plan.kind == OutputKind::apng) return {pixel_shape_height, pixel_shape_width};
  return {pixel_shape_width, pixel_shape_height};
}

// WebM gives the shape as a display size, which FFmpeg's muxer makes the width times the sample aspect,
// rounded, over the height: 267 x 200, not quite 4:3. The same shape said exactly is the width over
// the height times 6/5 (320 x 240), in as many bytes; the header is mended to say that. Its level-1
// elements carry no CRC-32 (write_crc32 off) that the change would break.
constexpr std::uint8_t display_width_id[] = {0x54, 0xB0}, display_height_id[] = {0x54, 0xBA};
constexpr std::size_t webm_header_reach = 4096;  // the Tracks element comes well within this

// Where in the header an element of this id with a one- or two-byte unsigned value of that value
// begins its value, and how long it is; 0 length when it is not there.
std::pair<std::size_t, std::size_t> find_uint_element(const std::vector<std::uint8_t>& header,
                                                      const std::uint8_t (&id)[2], std::uint32_t value) {
  for (std::size_t at = 0; at + 5 <= header.size(); ++at) {
    if (header[at] != id[0] || header[at + 1] != id[1]) continue;
    const std::size_t length = header[at + 2] == 0x81 ? 1 : header[at + 2] == 0x82 ? 2 : 0;
    if (length == 0) continue;
    const std::uint32_t found = length == 1 ? header[at + 3] : std::uint32_t{header[at + 3]} << 8 | header[at + 4];
    if (found == value) return {at + 3, length};
  }
  return {0, 0};
}

void write_uint(std::vector<std::uint8_t>& header, std::pair<std::size_t, std::size_t> where, std::uint32_t value) {
  for (std::size_t i = where.second; i-- > 0; value >>= 8) header[where.first + i] = static_cast<std::uint8_t>(value);
}

// Where the header is not as expected, the file keeps the muxer's display size. Returns 0, or the
// error of a read or write that failed, which fails the file.
int say_exact_display_size(int fd, int width, int height) {
  std::vector<std::uint8_t> header(webm_header_reach);
  const ssize_t got = ::pread(fd, header.data(), header.size(), 0);
  if (got < 0) return errno;
  if (got == 0) return 0;
  header.resize(static_cast<std::size_t>(got));
  const auto rounded = static_cast<std::uint32_t>(av_rescale(width, pixel_shape_width, pixel_shape_height));
  const auto exact_height = static_cast<std::uint32_t>(height * pixel_shape_height / pixel_shape_width);
  const auto width_at = find_uint_element(header, display_width_id, rounded);
  const auto height_at = find_uint_element(header, display_height_id, static_cast<std::uint32_t>(height));
  if (width_at.second == 0 || height_at.second == 0 || static_cast<std::uint32_t>(width) >> (8 * width_at.second) != 0 ||
      exact_height >> (8 * height_at.second) != 0) {
    return 0;
  }
  write_uint(header, width_at, static_cast<std::uint32_t>(width));
  write_uint(header, height_at, exact_height);
  const ssize_t put = ::pwrite(fd, header.data(), header.size(), 0);
  if (put < 0) return errno;
  return put == got ? 0 : EIO;
}

// libx264 says that an allocation failed on standard error itself ("x264 [error]: malloc of size ...
// failed"), outside FFmpeg's log, and then fails with no more than "Generic error in an external
// library". So while the encoder is called, standard error goes to a file in memory, and what it
// caught tells a failure for want of memory from any other; the one line reported is ours.
class EncoderMessages {
 public:
  EncoderMessages() : caught_(::memfd_create("wobblejar-encoder-messages", MFD_CLOEXEC)) {}
  ~EncoderMessages() {
    if (caught_ >= 0) ::close(caught_);
  }
  EncoderMessages(const EncoderMessages&) = delete;
  EncoderMessages& operator=(const EncoderMessages&) = delete;

  // Standard error caught for as long as this lives.
  class Catch {
   public:
    explicit Catch(const EncoderMessages& messages) {
      if (messages.caught_ < 0) return;
      std::fflush(stderr);
      saved_ = ::dup(STDERR_FILENO);
      if (saved_ >= 0) ::dup2(messages.caught_, STDERR_FILENO);
    }
    ~Catch() {
      if (saved_ < 0) return;
      std::fflush(stderr);
      ::dup2(saved_, STDERR_FILENO);
      ::close(saved_);
    }
    Catch(const Catch&) = delete;
    Catch& operator=(const Catch&) = delete;

   private:
    int saved_ = -1;
  };

  bool say_out_of_memory() const {
    if (caught_ < 0) return false;
    char text[4096] = {};
    const ssize_t got = ::pread(caught_, text, sizeof text - 1, 0);
    return got > 0 && std::strstr(text, "malloc of size") != nullptr;
  }

 private:
  int caught_;
};

class VideoSink final : public FrameSink {
 public:
  explicit VideoSink(const RecordPlan& plan)
      : file_(plan.output),
        format_(format_of(plan.kind)),
        pixels_(palette_may_change(plan) ? format_.pixels_when_palette_changes : format_.pixels),
        shape_(sample_aspect(plan)),
        square_(plan.square),
        scale_(plan.scale),
        every_(plan.every) {
    av_log_set_level(AV_LOG_QUIET);  // failures are reported here, in one line
    descriptor_.fd = file_.descriptor();
    open_encoder();
    open_muxer();
    // The converter's vector loads read up to a few bytes past the last pixel.
    if (pixels_ == AV_PIX_FMT_YUV420P) rgb_.resize(static_cast<std::size_t>(width() * 3) * height() + rgb_padding);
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
    encoder_->pix_fmt = pixels_;
    encoder_->sample_aspect_ratio = shape_;
    encoder_->time_base = AVRational{static_cast<int>(every_), passes_per_second};
    encoder_->framerate = AVRational{passes_per_second, static_cast<int>(every_)};
    encoder_->gop_size = keyframe_interval;
    encoder_->thread_count = 0;  // as many as the machine has
    if (pixels_ == AV_PIX_FMT_YUV420P) {
      encoder_->color_range = AVCOL_RANGE_MPEG;
      encoder_->colorspace = AVCOL_SPC_BT709;
      encoder_->color_primaries = AVCOL_PRI_BT709;
      encoder_->color_trc = AVCOL_TRC_IEC61966_2_1;
    }
    if (av_guess_format(format_.muxer, nullptr, nullptr)->flags & AVFMT_GLOBALHEADER) {
      encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    AVDictionary* options = nullptr;
    for (const auto& [key, value] : format_.encoder_options) av_dict_set(&options, key, value, 0);
    if (pixels_ != format_.pixels) {
      for (const auto& [key, value] : format_.options_when_palette_changes) av_dict_set(&options, key, value, 0);
    }
    int opened = 0;
    {
      const EncoderMessages::Catch caught(messages_);
      opened = avcodec_open2(encoder_, codec, &options);
    }
    av_dict_free(&options);
    if (opened < 0) fail_encoder(opened);

    frame_->format = pixels_;
    frame_->width = width();
    frame_->height = height();
    if (const int made = av_frame_get_buffer(frame_, 0); made < 0) file_.fail(describe_error(made));
    if (pixels_ != AV_PIX_FMT_YUV420P) return;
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
    stream_->sample_aspect_ratio = shape_;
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
    if (const int writable = av_frame_make_writable(frame_); writable < 0) file_.fail(describe_error(writable));
    switch (pixels_) {
      case AV_PIX_FMT_PAL8: {
        // The indices, and the palette as FFmpeg's 0xAARRGGBB words.
        const PixelBytes<4> words = argb_words(palette);
        std::memcpy(frame_->data[1], words.data(), sizeof words);
        replicate_pixels(picture, scale_, index_bytes, frame_->data[0], frame_->linesize[0]);
        break;
      }
      case AV_PIX_FMT_RGB24:
        replicate_pixels(picture, scale_, rgb_bytes(palette), frame_->data[0], frame_->linesize[0]);
        break;
      default: {
        replicate_pixels(picture, scale_, rgb_bytes(palette), rgb_.data(), width() * 3);
        const std::uint8_t* const source[] = {rgb_.data()};
        const int source_stride[] = {width() * 3};
        sws_scale(converter_, source, source_stride, 0, height(), frame_->data, frame_->linesize);
      }
    }
    frame_->pts = frames_++;
    encode(frame_);
  }

  // Sends a frame (nullptr: the end) and writes every packet the encoder has ready.
  void encode(const AVFrame* frame) {
    const EncoderMessages::Catch caught(messages_);
    const int sent = avcodec_send_frame(encoder_, frame);
    if (sent < 0) fail_encoder(sent);
    for (;;) {
      const int received = avcodec_receive_packet(encoder_, packet_);
      if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
      if (received < 0) fail_encoder(received);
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
    if (format_.kind == OutputKind::webm && !square_) {
      if (const int error = say_exact_display_size(descriptor_.fd, width(), height()); error != 0) {
        file_.fail(std::strerror(error));
      }
    }
    bytes_ = file_.complete();
  }
  void place_file() override { file_.place(); }
  const std::string& file_in_hand() const override { return file_.path(); }

  [[noreturn]] void fail_encoder(int error) {
    if (messages_.say_out_of_memory()) throw std::bad_alloc();
    file_.fail(std::string(format_.encoder) + ": " + describe_error(error));
  }

  // A failed write says what the system said; any other failure names the muxer.
  void check_muxer(int result) {
    if (descriptor_.write_error != 0) file_.fail(std::strerror(descriptor_.write_error));
    if (result < 0) file_.fail(std::string(format_.muxer) + " muxer: " + describe_error(result));
  }

  OutputFile file_;
  EncoderMessages messages_;
  const VideoFormat& format_;
  AVPixelFormat pixels_;
  AVRational shape_;  // the sample aspect as the encoder and muxer take it
  bool square_;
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
