#include <gif_lib.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "display/recorder/frame_sink.h"
#include "display/recorder/gif_timing.h"
#include "display/recorder/output_file.h"

namespace wj::record {
namespace {

int write_to_file(GifFileType* gif, const GifByteType* bytes, int length) {
  auto* file = static_cast<std::FILE*>(gif->UserData);
  return static_cast<int>(std::fwrite(bytes, 1, static_cast<std::size_t>(length), file));
}

struct ColorMapFree {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using ColorMap = std::unique_ptr<ColorMapObject, ColorMapFree>;

ColorMap make_color_map(const Palette& palette) {
  ColorMap map(GifMakeMapObject(256, nullptr));
  if (!map) throw std::bad_alloc();  // reported with the file's name
  for (int i = 0; i < 256; ++i) {
    map->Colors[i] = {widen_component(palette[i].red), widen_component(palette[i].green),
                      widen_component(palette[i].blue)};
  }
  return map;
}

// One source row widened by pixel replication: each index written scale times, a pass of plain stores
// the compiler unrolls for each scale.
template <int scale>
void widen_row(const std::uint8_t* source, GifByteType* row) {
  for (int x = 0; x < picture_width; ++x, row += scale) {
    for (int copy = 0; copy < scale; ++copy) row[copy] = source[x];
  }
}
using WidenRow = void (*)(const std::uint8_t*, GifByteType*);

// The screen descriptor's pixel aspect byte: a pixel's width over its height is (byte + 15) / 64, so
// 38 says 53/64 for 5/6 (the nearest it can say); 0 says nothing, for square pixels.
constexpr GifByteType pixel_aspect_byte = (64 * pixel_shape_width + pixel_shape_height / 2) / pixel_shape_height - 15;
constexpr WidenRow widen_rows[] = {nullptr,         widen_row<1>, widen_row<2>, widen_row<3>, widen_row<4>,
                                   widen_row<5>, widen_row<6>, widen_row<7>, widen_row<8>};

// An animated GIF written frame by frame as the run goes, so that long runs take no memory.
class GifSink final : public FrameSink {
 public:
  explicit GifSink(const RecordPlan& plan) : file_(plan.output), scale_(plan.scale), clock_(plan.every) {
    int error = 0;
    gif_ = EGifOpen(file_.stream(), write_to_file, &error);
    if (gif_ == nullptr) file_.fail(GifErrorString(error));
    EGifSetGifVersion(gif_, true);
    gif_->AspectByte = plan.square ? 0 : pixel_aspect_byte;
    // At scale 1 the whole picture goes to the encoder in one line; larger, one widened row at a time.
    lines_.resize(static_cast<std::size_t>(scale_ == 1 ? picture_size : picture_width * scale_));
  }
  ~GifSink() override {
    if (gif_ != nullptr) EGifCloseFile(gif_, nullptr);
  }
  std::uint64_t bytes_written() const override { return bytes_; }

 private:
  void write_frame(long, const std::uint8_t* picture, const Palette& palette) override {
    if (frames_ == 0) start(palette);
    const bool own_colours = palette != first_palette_;
    ColorMap local = own_colours ? make_color_map(palette) : nullptr;
    for (const std::uint16_t delay : clock_.next_delays()) write_image(picture, local.get(), delay);
    ++frames_;
  }

  void write_image(const std::uint8_t* picture, ColorMapObject* colours, std::uint16_t delay) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    check(EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension));
    check(EGifPutImageDesc(gif_, 0, 0, picture_width * scale_, picture_height * scale_, false, colours));
    const int length = static_cast<int>(lines_.size());
    if (scale_ == 1) {
      // The encoder may write into the line it is given, so it gets a copy, never the display's picture.
      std::memcpy(lines_.data(), picture, picture_size);
      check(EGifPutLine(gif_, lines_.data(), length));
      return;
    }
    for (int y = 0; y < picture_height; ++y) {
      widen_rows[scale_](picture + y * picture_width, lines_.data());
      for (int copy = 0; copy < scale_; ++copy) check(EGifPutLine(gif_, lines_.data(), length));
    }
  }

  void complete_file() override {
    int error = 0;
    GifFileType* gif = gif_;
    gif_ = nullptr;
    if (EGifCloseFile(gif, &error) != GIF_OK) file_.fail(GifErrorString(error));
    bytes_ = file_.complete();
  }
  void place_file() override { file_.place(); }
  const std::string& file_in_hand() const override { return file_.path(); }

  void start(const Palette& palette) {
    first_palette_ = palette;
    const ColorMap global = make_color_map(palette);
    check(EGifPutScreenDesc(gif_, picture_width * scale_, picture_height * scale_, 8, 0, global.get()));
    // Loop for ever.
    static const GifByteType application[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType loop[] = {1, 0, 0};
    check(EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE));
    check(EGifPutExtensionBlock(gif_, sizeof application, application));
    check(EGifPutExtensionBlock(gif_, sizeof loop, loop));
    check(EGifPutExtensionTrailer(gif_));
  }

  void check(int result) {
    if (result != GIF_OK) file_.fail(std::ferror(file_.stream()) ? std::strerror(errno) : GifErrorString(gif_->Error));
  }

  OutputFile file_;
  int scale_;
  GifClock clock_;
  GifFileType* gif_ = nullptr;
  std::vector<GifByteType> lines_;
  Palette first_palette_{};
  long long frames_ = 0;
  std::uint64_t bytes_ = 0;
};

}  // namespace

std::unique_ptr<FrameSink> open_gif_sink(const RecordPlan& plan) { return std::make_unique<GifSink>(plan); }

}  // namespace wj::record
