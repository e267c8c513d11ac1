#include <spng.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "display/recorder/frame_sink.h"
#include "display/recorder/output_file.h"
#include "display/recorder/pixel_blocks.h"

namespace wj::record {

namespace {

struct SpngContextFree {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

}  // namespace

void write_png(std::FILE* file, const std::uint8_t* picture, const Palette& palette, int scale, bool square) {
  std::unique_ptr<spng_ctx, SpngContextFree> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) throw WriteError("out of memory");
  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(picture_width * scale);
  ihdr.height = static_cast<std::uint32_t>(picture_height * scale);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_INDEXED;
  spng_plte plte{};
  plte.n_entries = 256;
  for (int i = 0; i < 256; ++i) {
    plte.entries[i].red = widen_component(palette[i].red);
    plte.entries[i].green = widen_component(palette[i].green);
    plte.entries[i].blue = widen_component(palette[i].blue);
  }
  // At scale 1 the encoder reads the picture itself.
  const std::uint8_t* image = picture;
  std::vector<std::uint8_t> scaled;
  if (scale > 1) {
    const std::size_t width = static_cast<std::size_t>(picture_width) * static_cast<std::size_t>(scale);
    scaled.resize(width * picture_height * static_cast<std::size_t>(scale));
    replicate_pixels(picture, scale, index_bytes, scaled.data(), static_cast<std::ptrdiff_t>(width));
    image = scaled.data();
  }
  const std::size_t image_size = static_cast<std::size_t>(picture_size) * static_cast<std::size_t>(scale * scale);
  // Pixels per unit, the unit unknown: 6 across for 5 down makes each pixel 5 wide for 6 high.
  spng_phys shape{};
  shape.ppu_x = pixel_shape_height;
  shape.ppu_y = pixel_shape_width;
  int error = spng_set_png_file(ctx.get(), file);
  if (!error) error = spng_set_ihdr(ctx.get(), &ihdr);
  if (!error) error = spng_set_plte(ctx.get(), &plte);
  if (!error && !square) error = spng_set_phys(ctx.get(), &shape);
  if (!error) error = spng_encode_image(ctx.get(), image, image_size, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  if (error) throw WriteError(spng_strerror(error));
}

namespace {

void write_png_file(OutputFile& file, const std::uint8_t* picture, const Palette& palette, const RecordPlan& plan) {
  try {
    write_png(file.stream(), picture, palette, plan.scale, plan.square);
  } catch (const WriteError& e) {
    // A write the system refused (a full disk) says more than the encoder's own message.
    if (std::ferror(file.stream())) file.fail(std::strerror(errno));
    file.fail(e.what());
  }
  if (std::ferror(file.stream())) file.fail(std::strerror(errno));
}

// The last recorded pass, written when the run is over. The picture is copied only at the passes the
// recorder gives it, those that may be the last.
class PngSink final : public FrameSink {
 public:
  explicit PngSink(const RecordPlan& plan) : file_(plan.output), plan_(plan) {}
  std::uint64_t bytes_written() const override { return bytes_; }
  bool keeps_last_frame_only() const override { return true; }

 private:
  void write_frame(long, const std::uint8_t* picture, const Palette& palette) override {
    std::memcpy(picture_.data(), picture, picture_size);
    palette_ = palette;
  }
  void complete_file() override {
    write_png_file(file_, picture_.data(), palette_, plan_);
    bytes_ = file_.complete();
  }
  void place_file() override { file_.place(); }
  const std::string& file_in_hand() const override { return file_.path(); }

  OutputFile file_;
  const RecordPlan& plan_;
  std::array<std::uint8_t, picture_size> picture_{};
  Palette palette_{};
  std::uint64_t bytes_ = 0;
};

// One PNG per recorded pass, each complete before the next pass runs.
class SeriesSink final : public FrameSink {
 public:
  explicit SeriesSink(const RecordPlan& plan) : plan_(plan) { open_file(plan_.from); }
  std::uint64_t bytes_written() const override { return bytes_; }

 private:
  void open_file(long pass) {
    in_hand_ = format_series_name(plan_.series, pass);
    next_.emplace(in_hand_);
  }
  void write_frame(long pass, const std::uint8_t* picture, const Palette& palette) override {
    if (!next_) open_file(pass);
    write_png_file(*next_, picture, palette, plan_);
    bytes_ += next_->commit();
    next_.reset();
  }
  void complete_file() override { next_.reset(); }
  const std::string& file_in_hand() const override { return in_hand_; }

  const RecordPlan& plan_;
  std::string in_hand_;
  std::optional<OutputFile> next_;  // opened ahead for the first pass, to find an unwritable place early
  std::uint64_t bytes_ = 0;
};

}  // namespace

std::unique_ptr<FrameSink> open_png_sink(const RecordPlan& plan) { return std::make_unique<PngSink>(plan); }
std::unique_ptr<FrameSink> open_series_sink(const RecordPlan& plan) { return std::make_unique<SeriesSink>(plan); }

}  // namespace wj::record
