// wobblejar-record's animated PNG and WebP, decoded by Pillow as a viewer shows them (every blend and
// dispose applied): each frame must be the picture of its pass to the byte, on the 70-a-second clock,
// and the file no larger than the bound set against the GIF of the same run. The PNG chunks that carry
// the timing and the pixels' shape are read straight from the file.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "display/recorder/frame_sink.h"
#include "display/recorder/record_plan.h"
#include "recorder/recording.h"
#include "support/text.h"

namespace wj {
namespace {

namespace fs = std::filesystem;

using test::RecordFiles;
using test::recorded_passes;
using test::Result;
using test::run_here;
using test::shown_rgb;
using test::slurp;

struct Decoded {
  std::string format;
  int width = 0, height = 0, loop = -1;
  std::vector<double> durations;  // milliseconds, as Pillow gives them
  std::vector<std::string> rgb;   // each frame as RGB bytes
};

// Pillow, through tests/recorder/decode_animation.py.
Decoded decode_with_pillow(const fs::path& file, const fs::path& scratch) {
  fs::create_directories(scratch);
  const std::string command = "/usr/bin/python3 " WJ_SOURCE_DIR "/tests/recorder/decode_animation.py '" +
                              file.string() + "' '" + scratch.string() + "'";
  Decoded decoded;
  const int status = std::system(command.c_str());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "Pillow could not decode " << file << " (python3-pil, tools/deps test)";
    return decoded;
  }
  std::ifstream index(scratch / "frames");
  std::size_t count = 0;
  index >> decoded.format >> decoded.width >> decoded.height >> count >> decoded.loop;
  for (std::size_t n = 0; n < count; ++n) {
    double duration = 0;
    index >> duration;
    decoded.durations.push_back(duration);
    decoded.rgb.push_back(slurp(scratch / (std::to_string(n) + ".rgb")));
  }
  fs::remove_all(scratch);
  return decoded;
}

// The chunks of a PNG file by type, each chunk's data in the order written.
std::multimap<std::string, std::string> png_chunks(const std::string& bytes) {
  std::multimap<std::string, std::string> chunks;
  const auto word = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
           static_cast<unsigned char>(bytes[at + 3]);
  };
  for (std::size_t at = 8; at + 12 <= bytes.size();) {
    const std::uint32_t length = word(at);
    chunks.emplace(bytes.substr(at + 4, 4), bytes.substr(at + 8, length));
    at += 12 + length;
  }
  return chunks;
}

std::uint32_t big_endian(const std::string& data, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | static_cast<unsigned char>(data[at + i]);
  return value;
}

struct FrameControl {
  std::uint32_t width, height;
  std::uint16_t delay_num, delay_den;
  int dispose, blend;
};

std::vector<FrameControl> frame_controls(const std::multimap<std::string, std::string>& chunks) {
  std::vector<FrameControl> controls;
  const auto [first, last] = chunks.equal_range("fcTL");
  for (auto it = first; it != last; ++it) {
    const std::string& d = it->second;
    controls.push_back({big_endian(d, 4, 4), big_endian(d, 8, 4), static_cast<std::uint16_t>(big_endian(d, 20, 2)),
                        static_cast<std::uint16_t>(big_endian(d, 22, 2)), d[24], d[25]});
  }
  return controls;
}

// The pixels per unit pHYs gives on x and y and its unit; all -1 without pHYs.
std::array<long, 3> pixel_shape(const std::multimap<std::string, std::string>& chunks) {
  const auto found = chunks.find("pHYs");
  if (found == chunks.end()) return {-1, -1, -1};
  return {big_endian(found->second, 0, 4), big_endian(found->second, 4, 4), found->second[8]};
}

class AnimationFiles : public RecordFiles {
 protected:
  // Records the run, and the GIF of the same run to measure against; checks every decoded frame.
  Decoded record_and_check(const std::string& name, std::uint32_t seed, long passes, long every, int scale,
                           const std::map<long, std::vector<std::uint8_t>>& keys, const std::string& key_list) {
    const std::string args = "--seed " + std::to_string(seed) + " --passes " + std::to_string(passes) +
                             " --every " + std::to_string(every) + " --scale " + std::to_string(scale) +
                             (key_list.empty() ? "" : " --keys " + key_list);
    const Result result = record(args + " " + at(name));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(files(), std::vector<std::string>{name}) << "no temporary file left";
    const Result gif = record(args + " " + at("same.gif"));
    EXPECT_EQ(gif.status, 0) << gif.err;
    ratio_to_gif = static_cast<double>(fs::file_size(at(name))) / static_cast<double>(fs::file_size(at("same.gif")));
    std::printf("%s: %s; %.2f times the GIF\n", name.c_str(), result.err.substr(18, result.err.size() - 19).c_str(),
                ratio_to_gif);

    const std::vector<long> wanted = recorded_passes(1, passes, every);
    const Decoded decoded = decode_with_pillow(at(name), dir / "decoded");
    EXPECT_EQ(decoded.width, 320 * scale);
    EXPECT_EQ(decoded.height, 200 * scale);
    EXPECT_EQ(decoded.loop, 0) << "loops for ever";
    EXPECT_EQ(decoded.rgb.size(), wanted.size());
    const auto shown = run_here(seed, keys, passes, wanted);
    for (std::size_t i = 0; i < std::min(decoded.rgb.size(), wanted.size()); ++i) {
      const std::vector<std::uint8_t> truth = shown_rgb(shown.at(wanted[i]), scale);
      if (decoded.rgb[i] != std::string(truth.begin(), truth.end())) {
        ADD_FAILURE() << "frame " << i << " is not the picture of pass " << wanted[i];
        break;
      }
    }
    return decoded;
  }

  double ratio_to_gif = 0;
};

TEST_F(AnimationFiles, ApngIsEveryPassExactlyAt70ASecondInChangedRectangles) {
  record_and_check("run.apng", 3, 150, 1, 1, {{60, {0x20}}}, "60:space");
  const auto chunks = png_chunks(slurp(at("run.apng")));
  EXPECT_EQ(chunks.find("IHDR")->second[9], 3) << "indexed: the palette stays the same";
  EXPECT_EQ(big_endian(chunks.find("acTL")->second, 0, 4), 150u);
  EXPECT_EQ(big_endian(chunks.find("acTL")->second, 4, 4), 0u) << "plays for ever";
  const std::vector<FrameControl> controls = frame_controls(chunks);
  ASSERT_EQ(controls.size(), 150u);
  int partial = 0;
  for (const FrameControl& control : controls) {
    EXPECT_EQ(control.delay_num * 70, control.delay_den) << control.delay_num << "/" << control.delay_den;
    partial += control.width * control.height < 320u * 200u;
  }
  EXPECT_EQ(partial, 149) << "after the first, each frame is the rectangle that changed";
  EXPECT_EQ(pixel_shape(chunks), (std::array<long, 3>{6, 5, 0})) << "pixels 5 wide for 6 high, unit unknown";
  EXPECT_LE(ratio_to_gif, 1.1);
}

// Indexed and scaled: the indices widened into the encoder's own rows.
TEST_F(AnimationFiles, ApngIndexedAtAScale) {
  record_and_check("run.apng", 5, 30, 3, 3, {}, "");
  EXPECT_EQ(png_chunks(slurp(at("run.apng"))).find("IHDR")->second[9], 3) << "indexed";
}

TEST_F(AnimationFiles, ApngTurnsTrueColourWhenThePaletteChanges) {
  record_and_check("run.apng", 8, 120, 3, 2, {{30, {0x70}}, {70, {0x70}}}, "30:p,70:p");
  const auto chunks = png_chunks(slurp(at("run.apng")));
  EXPECT_EQ(chunks.find("IHDR")->second[9], 2) << "true colour";
  for (const FrameControl& control : frame_controls(chunks)) {
    EXPECT_EQ(control.delay_num * 70, control.delay_den * 3) << control.delay_num << "/" << control.delay_den;
  }
  EXPECT_EQ(pixel_shape(chunks), (std::array<long, 3>{6, 5, 0})) << "replicated pixels keep their shape";
  EXPECT_LE(ratio_to_gif, 1.1);
}

// Frame n starts at n * every / 70 s rounded to the millisecond.
void expect_on_the_70_clock(const Decoded& decoded, long every) {
  double start = 0;
  for (std::size_t n = 0; n < decoded.durations.size(); ++n) {
    EXPECT_EQ(start, static_cast<double>((static_cast<long long>(n) * every * 1000 + 35) / 70)) << "frame " << n;
    start += decoded.durations[n];
  }
  EXPECT_EQ(start, static_cast<double>((static_cast<long long>(decoded.durations.size()) * every * 1000 + 35) / 70));
}

TEST_F(AnimationFiles, WebpIsEveryPassLosslessInWholeMillisecondsOnThe70Clock) {
  const Decoded decoded = record_and_check("run.webp", 4, 150, 1, 1, {{50, {0x70}}, {90, {0x20}}}, "50:p,90:space");
  EXPECT_EQ(decoded.format, "WEBP");
  for (const double duration : decoded.durations) EXPECT_TRUE(duration == 14 || duration == 15) << duration;
  expect_on_the_70_clock(decoded, 1);
  EXPECT_LE(ratio_to_gif, 0.8);
}

TEST_F(AnimationFiles, WebpEveryThirdPassScaled) {
  const Decoded decoded = record_and_check("run.webp", 6, 90, 3, 3, {}, "");
  expect_on_the_70_clock(decoded, 3);
  EXPECT_LE(ratio_to_gif, 0.8);
}

// A frame longer than a WebP duration holds (2^24 - 1 ms) is given again as often as it takes, and the
// whole still adds up to the run's clock. Written through the sink itself: the run would take minutes.
TEST_F(AnimationFiles, WebpFramesLongerThanADurationHolds) {
  record::RecordPlan plan;
  plan.every = 2'000'000;  // 28571429 ms a frame
  plan.output = at("long.webp");
  plan.kind = record::OutputKind::webp;
  std::vector<std::uint8_t> first(picture_size, 0), second(picture_size, 0);
  for (std::size_t i = 0; i < picture_size; ++i) second[i] = static_cast<std::uint8_t>(i);
  Palette palette{};
  for (int i = 0; i < 256; ++i) palette[i] = {static_cast<std::uint8_t>(i % 64), static_cast<std::uint8_t>(i / 4), 7};
  {
    const auto sink = record::open_frame_sink(plan);
    sink->add_frame(1, first.data(), palette);
    sink->add_frame(2'000'001, second.data(), palette);
    sink->finish();
    sink->place();
  }
  const Decoded decoded = decode_with_pillow(at("long.webp"), dir / "decoded");
  double total = 0, shown_first = 0;
  const test::Shown one{first, palette}, two{second, palette};
  const std::vector<std::uint8_t> first_rgb = shown_rgb(one, 1), second_rgb = shown_rgb(two, 1);
  for (std::size_t n = 0; n < decoded.rgb.size(); ++n) {
    const bool is_first = decoded.rgb[n] == std::string(first_rgb.begin(), first_rgb.end());
    EXPECT_TRUE(is_first || decoded.rgb[n] == std::string(second_rgb.begin(), second_rgb.end())) << n;
    EXPECT_LT(decoded.durations[n], 1 << 24);
    if (is_first) shown_first += decoded.durations[n];
    total += decoded.durations[n];
  }
  EXPECT_GT(decoded.rgb.size(), 2u);
  EXPECT_EQ(shown_first, 28571429);
  EXPECT_EQ(total, 57142857);
}

// The pixels' shape in the files that carry it, and nothing of it with --square.
TEST_F(RecordFiles, StillFilesCarryThePixelsShape) {
  for (const bool square : {false, true}) {
    SCOPED_TRACE(square ? "--square" : "5:6");
    const std::string option = square ? "--square " : "";
    ASSERT_EQ(record(option + "--seed 1 --passes 12 --scale 2 " + at("one.png")).status, 0);
    EXPECT_EQ(pixel_shape(png_chunks(slurp(at("one.png")))),
              square ? (std::array<long, 3>{-1, -1, -1}) : (std::array<long, 3>{6, 5, 0}));
    ASSERT_EQ(record(option + "--seed 1 --passes 12 " + at("shots%d.png")).status, 0);
    EXPECT_EQ(pixel_shape(png_chunks(slurp(at("shots12.png")))),
              square ? (std::array<long, 3>{-1, -1, -1}) : (std::array<long, 3>{6, 5, 0}));
    ASSERT_EQ(record(option + "--seed 1 --passes 12 " + at("run.apng")).status, 0);
    EXPECT_EQ(pixel_shape(png_chunks(slurp(at("run.apng")))),
              square ? (std::array<long, 3>{1, 1, 0}) : (std::array<long, 3>{6, 5, 0}));
    // The GIF's screen descriptor: (38 + 15) / 64 is the nearest it says to 5/6.
    ASSERT_EQ(record(option + "--seed 1 --passes 12 " + at("run.gif")).status, 0);
    EXPECT_EQ(static_cast<unsigned char>(slurp(at("run.gif"))[12]), square ? 0 : 38);
  }
}

}  // namespace
}  // namespace wj
