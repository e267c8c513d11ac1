#include <gif_lib.h>

#include <cstring>
#include <memory>
#include <vector>

#include "display/recorder/frame_sink.h"
#include "display/recorder/output_file.h"

namespace wj::record {
namespace {

constexpr int passes_per_second = 70;
constexpr int shortest_delay = 2;  // centiseconds; browsers slow down anything shorter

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
  if (!map) throw WriteError("out of memory");
  for (int i = 0; i < 256; ++i) {
    map->Colors[i] = {widen_component(palette[i].red), widen_component(palette[i].green),
                      widen_component(palette[i].blue)};
  }
  return map;
}

// An animated GIF written frame by frame as the run goes, so that long runs take no memory.
class GifSink final : public FrameSink {
 public:
  explicit GifSink(const RecordPlan& plan) : file_(plan.output), scale_(plan.scale), every_(plan.every) {
    int error = 0;
    gif_ = EGifOpen(file_.stream(), write_to_file, &error);
    if (gif_ == nullptr) file_.fail(GifErrorString(error));
    EGifSetGifVersion(gif_, true);
    row_.resize(static_cast<std::size_t>(picture_width * scale_));
  }
  ~GifSink() override {
    if (gif_ != nullptr) EGifCloseFile(gif_, nullptr);
  }

  void add_frame(long, const std::uint8_t* picture, const Palette& palette) override {
    if (frames_ == 0) start(palette);
    const bool own_colours = palette != first_palette_;
    ColorMap local = own_colours ? make_color_map(palette) : nullptr;

    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = next_delay();
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    check(EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension));
    check(EGifPutImageDesc(gif_, 0, 0, picture_width * scale_, picture_height * scale_, false, local.get()));
    for (int y = 0; y < picture_height; ++y) {
      const std::uint8_t* source = picture + y * picture_width;
      for (int x = 0; x < picture_width; ++x) std::fill_n(row_.begin() + x * scale_, scale_, source[x]);
      for (int copy = 0; copy < scale_; ++copy) check(EGifPutLine(gif_, row_.data(), static_cast<int>(row_.size())));
    }
    ++frames_;
  }

  void finish() override {
    int error = 0;
    GifFileType* gif = gif_;
    gif_ = nullptr;
    if (EGifCloseFile(gif, &error) != GIF_OK) file_.fail(GifErrorString(error));
    bytes_ = file_.commit();
  }
  std::uint64_t bytes_written() const override { return bytes_; }

 private:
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

  // Frame n ends at n * every / 70 seconds; each delay rounds that schedule to centiseconds.
  int next_delay() {
    const long long end = ((frames_ + 1) * every_ * 100LL + passes_per_second / 2) / passes_per_second;
    const int delay = static_cast<int>(std::max<long long>(shortest_delay, end - elapsed_));
    elapsed_ += delay;
    return delay;
  }

  void check(int result) {
    if (result != GIF_OK) file_.fail(std::ferror(file_.stream()) ? std::strerror(errno) : GifErrorString(gif_->Error));
  }

  OutputFile file_;
  int scale_;
  long every_;
  GifFileType* gif_ = nullptr;
  std::vector<GifByteType> row_;
  Palette first_palette_{};
  long long frames_ = 0, elapsed_ = 0;
  std::uint64_t bytes_ = 0;
};

}  // namespace

std::unique_ptr<FrameSink> open_gif_sink(const RecordPlan& plan) { return std::make_unique<GifSink>(plan); }

}  // namespace wj::record
