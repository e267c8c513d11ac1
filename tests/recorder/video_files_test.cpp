// wobblejar-record's MP4 and WebM, decoded back in this process with FFmpeg's libraries: the codec,
// the pixel format and size, the frame count and rate, and how close each frame comes to the picture
// the run showed (PSNR over its RGB through the palette, and over the pixels on colour edges alone,
// which a blurred or shifted picture loses first).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "display/widen.h"
#include "recorder/recording.h"
#include "support/text.h"

namespace wj {
namespace {

using test::RecordFiles;
using test::Result;
using test::run_here;
using test::Shown;
using test::shown_rgb;

// Each parameterised test has the recorder write a video as a child process, decodes that file
// into a Video, then repeats the same seed and keys in this process to learn what each recorded
// pass looked like. Decoded frame i is held against the i-th recorded pass, so frame count and
// order matter as much as the pixels. The lowest score over the run must reach a floor set by the
// test. The last test decodes nothing and reads the MP4's bytes directly.
struct Video {
  std::string codec;
  AVPixelFormat pixels = AV_PIX_FMT_NONE;
  AVColorSpace colour_space = AVCOL_SPC_UNSPECIFIED;
  AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
  int width = 0, height = 0;
  AVRational frame_rate{0, 1};
  AVRational sample_aspect{0, 1}, display_aspect{0, 1};  // as ffprobe gives them
  double seconds = 0;                           // the container's duration
  std::vector<std::vector<std::uint8_t>> rgb;   // each frame as RGB24, converted as a player would
};

// Converts a decoded frame to RGB24 with the matrix and range the stream is tagged with.
std::vector<std::uint8_t> frame_to_rgb(const AVFrame* frame) {
  // Source and target have the same size, so the picture itself is not rescaled. Only yuv420p's
  // half-size chroma is interpolated up, at full horizontal resolution.
  SwsContext* convert = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                       frame->width, frame->height, AV_PIX_FMT_RGB24,
                                       SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr,
                                       nullptr);
  // swscale does not take the matrix from the frame and would assume BT.601, which shifts the
  // colours of a BT.709 stream. The output is full range; 0 and the two 1 << 16 (1.0 in 16.16
  // fixed point) leave brightness, contrast and saturation alone.
  const int* matrix = sws_getCoefficients(frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_ITU601);
  sws_setColorspaceDetails(convert, matrix, frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0, matrix, 1, 0, 1 << 16,
                           1 << 16);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(frame->width) * frame->height * 3);
  std::uint8_t* const out[] = {rgb.data()};
  const int out_stride[] = {frame->width * 3};
  sws_scale(convert, frame->data, frame->linesize, 0, frame->height, out, out_stride);
  sws_freeContext(convert);
  return rgb;
}

Video decode_video(const std::string& path) {
  Video video;
  AVFormatContext* input = nullptr;
  if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0 ||
      avformat_find_stream_info(input, nullptr) < 0) {
    // This marks the test failed but does not end it. The caller gets a Video with no codec name
    // and no frames, which its own checks then report too.
    ADD_FAILURE() << "not a video: " << path;
    return video;
  }
  const int index = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  EXPECT_GE(index, 0);
  EXPECT_EQ(input->nb_streams, 1u) << "one stream, no sound";
  const AVStream* stream = input->streams[index];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  // The parameters carry the codec's setup data, which H.264 in MP4 keeps in the container's
  // header and not in the packets, so they must be copied before the decoder is opened.
  avcodec_parameters_to_context(decoder, stream->codecpar);
  EXPECT_EQ(avcodec_open2(decoder, codec, nullptr), 0);
  video.codec = avcodec_get_name(stream->codecpar->codec_id);
  video.pixels = static_cast<AVPixelFormat>(stream->codecpar->format);
  video.colour_space = stream->codecpar->color_space;
  video.range = stream->codecpar->color_range;
  video.width = stream->codecpar->width;
  video.height = stream->codecpar->height;
  video.frame_rate = stream->avg_frame_rate;
  video.sample_aspect = av_guess_sample_aspect_ratio(input, input->streams[index], nullptr);
  // Multiplies the stored size by the pixel shape: 320 x 200 at 5:6 gives 1600:1200, reduced to
  // 4:3. The products are 64-bit so that they cannot overflow an int.
  av_reduce(&video.display_aspect.num, &video.display_aspect.den, video.width * std::int64_t{video.sample_aspect.num},
            video.height * std::int64_t{video.sample_aspect.den}, 1 << 20);
  // The duration counts in AV_TIME_BASE units, and an unknown one is negative. It becomes 0, which
  // fails the caller's check on length.
  video.seconds = input->duration > 0 ? static_cast<double>(input->duration) / AV_TIME_BASE : 0;

  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  // One packet may yield no frame, one or several, so this takes frames until the decoder has none
  // ready. Emptying it after each packet leaves room for the next send. Frames come out in display
  // order, even where the stream stores them in another.
  auto receive = [&] {
    while (avcodec_receive_frame(decoder, frame) == 0) {
      video.rgb.push_back(frame_to_rgb(frame));
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(input, packet) >= 0) {
    if (packet->stream_index == index) {
      EXPECT_EQ(avcodec_send_packet(decoder, packet), 0);
      receive();
    }
    av_packet_unref(packet);
  }
  // A null packet tells the decoder that the input has ended, and it releases the frames it held
  // back for reordering or threading. Without this the last frames would be missing from the
  // count.
  avcodec_send_packet(decoder, nullptr);
  receive();
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&input);
  return video;
}

struct Closeness {
  double psnr;       // dB over every pixel
  double edge_psnr;  // dB over the pixels next to a pixel of another colour
};

// Takes a sum of squared errors and the number of channel samples behind it. A mean squared error
// of 65.025 gives 65025 / 65.025 = 1000, so 30 dB. An exact match has no finite PSNR and counts as
// 99.
double to_psnr(double squared_error, double samples) {
  // A picture of one colour has no edge pixels; 99 keeps it from lowering the worst edge score.
  if (samples == 0) return 99;
  const double mse = squared_error / samples;
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Both buffers must hold width x height RGB24 pixels. Edges are found in the true picture alone,
// so blur in the decoded one cannot hide them.
Closeness compare(const std::vector<std::uint8_t>& decoded, const std::vector<std::uint8_t>& truth, int width,
                  int height) {
  double all = 0, edges = 0, edge_samples = 0;
  auto same = [&](std::size_t a, std::size_t b) {
    return truth[a] == truth[b] && truth[a + 1] == truth[b + 1] && truth[a + 2] == truth[b + 2];
  };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
      // Looks only right and down, so the left or upper pixel of a differing pair is the one
      // marked: in a row A A B B, the second A. The bounds tests keep the last column from being
      // compared with the start of the next row.
      const bool on_edge = (x + 1 < width && !same(at, at + 3)) || (y + 1 < height && !same(at, at + width * 3));
      for (int c = 0; c < 3; ++c) {
        const double d = static_cast<double>(decoded[at + c]) - truth[at + c];
        all += d * d;
        if (on_edge) edges += d * d;
      }
      if (on_edge) edge_samples += 3;
    }
  }
  return {to_psnr(all, static_cast<double>(width) * height * 3), to_psnr(edges, edge_samples)};
}

struct Container {
  const char* ending;
  const char* codec;
  bool exact_rate;  // MP4 keeps 70/N exactly; WebM's timestamps are whole milliseconds
};

// RecordFiles is a plain fixture, so WithParamInterface adds the parameter, and each TEST_P runs
// once for each row of containers.
class VideoFiles : public RecordFiles, public ::testing::WithParamInterface<Container> {
 protected:
  void SetUp() override {
    // The base class makes the private directory, so it runs first. A FAIL below returns from
    // SetUp and keeps the test body from running; both encoders are required whichever container
    // is tested.
    RecordFiles::SetUp();
    for (const char* encoder : {"libx264", "libvpx-vp9"}) {
      if (avcodec_find_encoder_by_name(encoder) == nullptr) {
        FAIL() << "this libavcodec has no " << encoder << " encoder; Debian's libavcodec59 has it";
      }
    }
  }

  // Records, decodes, and checks the video against what the run showed at every recorded pass.
  Video record_and_check(std::uint32_t seed, long passes, long every, int scale,
                         const std::map<long, std::vector<std::uint8_t>>& keys, const std::string& key_list,
                         double lowest_psnr, double lowest_edge_psnr) {
    // The keys map drives the run in this process and key_list drives the recorder, so both must
    // describe the same presses. The checks are EXPECTs because ASSERT cannot be used in a
    // function that returns a value.
    const std::string name = std::string("run.") + GetParam().ending;
    const Result result = record("--seed " + std::to_string(seed) + " --passes " + std::to_string(passes) +
                                 " --every " + std::to_string(every) + " --scale " + std::to_string(scale) +
                                 (key_list.empty() ? "" : " --keys " + key_list) + " " + at(name));
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<long> wanted;
    // Recording starts at pass 1, not 0: 60 passes with every 3 gives 1, 4, ... 58, which is 20
    // frames.
    for (long pass = 1; pass <= passes; pass += every) wanted.push_back(pass);
    EXPECT_NE(result.err.find(std::to_string(passes) + " passes, " + std::to_string(wanted.size()) + " frames, " +
                              at(name)),
              std::string::npos)
        << result.err;
    // record() has already removed its stdout and stderr captures from this directory, so the
    // video must be alone there.
    EXPECT_EQ(files(), std::vector<std::string>{name}) << "no temporary file left";

    const Video video = decode_video(at(name));
    EXPECT_EQ(video.codec, GetParam().codec);
    EXPECT_EQ(video.pixels, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(video.colour_space, AVCOL_SPC_BT709);
    EXPECT_EQ(video.range, AVCOL_RANGE_MPEG);
    EXPECT_EQ(video.width, picture_width * scale);
    EXPECT_EQ(video.height, picture_height * scale);
    EXPECT_EQ(av_cmp_q(video.sample_aspect, AVRational{5, 6}), 0) << video.sample_aspect.num << ":" << video.sample_aspect.den;
    EXPECT_EQ(av_cmp_q(video.display_aspect, AVRational{4, 3}), 0)
        << video.display_aspect.num << ":" << video.display_aspect.den;
    // The program makes 70 passes a second and each frame stands for that many passes: every 3
    // means 70/3, about 23.3 frames a second.
    const AVRational rate{70, static_cast<int>(every)};
    if (GetParam().exact_rate) {
      EXPECT_EQ(av_cmp_q(video.frame_rate, rate), 0) << video.frame_rate.num << "/" << video.frame_rate.den;
    } else {
      // At 70 frames a second a frame lasts 14.29 ms, which whole milliseconds can only approach,
      // hence the half percent of leeway.
      EXPECT_NEAR(av_q2d(video.frame_rate), av_q2d(rate), av_q2d(rate) * 0.005);
    }
    // The last frame counts for its full time too: 3 frames of 700 passes make 30 seconds.
    EXPECT_NEAR(video.seconds, static_cast<double>(wanted.size()) * static_cast<double>(every) / 70, 0.02);
    EXPECT_EQ(video.rgb.size(), wanted.size());

    const auto shown = run_here(seed, keys, passes, wanted);
    Closeness worst{99, 99};
    // A wrong frame count has only been noted above, so the shorter length keeps the indexing in
    // range.
    for (std::size_t i = 0; i < std::min(video.rgb.size(), wanted.size()); ++i) {
      const Closeness c =
          compare(video.rgb[i], shown_rgb(shown.at(wanted[i]), scale), video.width, video.height);
      // The two minima are kept apart and may come from different frames.
      worst = {std::min(worst.psnr, c.psnr), std::min(worst.edge_psnr, c.edge_psnr)};
    }
    // Prints the recorder's own summary without its program prefix and final newline: "a: bc\n"
    // becomes "bc".
    std::printf("%s scale %d: %s, lowest PSNR %.1f dB, on edges %.1f dB\n", GetParam().ending, scale,
                result.err.substr(result.err.find(':') + 2, result.err.size() - result.err.find(':') - 3).c_str(),
                worst.psnr, worst.edge_psnr);
    EXPECT_GE(worst.psnr, lowest_psnr);
    EXPECT_GE(worst.edge_psnr, lowest_edge_psnr);
    return video;
  }
};

TEST_P(VideoFiles, EveryPassAtSeventyFramesASecondCloseToThePicture) {
  // Seven random palettes, the saturated ones hardest on yuv420p, and the next screen at pass 150.
  std::map<long, std::vector<std::uint8_t>> keys = {{150, {0x20}}};
  // 0x70 is ASCII p, pressed at 20, 40, ... 140, the same seven presses that the key list below
  // spells out.
  for (long pass = 20; pass <= 140; pass += 20) keys[pass] = {0x70};
  record_and_check(2, 160, 1, 1, keys, "20:p,40:p,60:p,80:p,100:p,120:p,140:p,150:space", 30, 25);
}

TEST_P(VideoFiles, EveryThirdPassScaledFourTimesStaysSharp) {
  // At scale 4 each picture pixel covers two chroma samples each way, so colour edges fall between
  // samples. That is why the floors are higher than at scale 1.
  record_and_check(5, 60, 3, 4, {}, "", 34, 30);
}

TEST_P(VideoFiles, ASeventiethFrameASecondWithALongEvery) {
  // 1401 is the smallest count that reaches a third frame: passes 1, 701 and 1401.
  const Video video = record_and_check(9, 1401, 700, 1, {}, "", 30, 25);
  EXPECT_EQ(video.rgb.size(), 3u);
}

// --square: the pixels as they are stored, for tools that mishandle a sample aspect.
TEST_P(VideoFiles, SquarePixelsWhenAskedFor) {
  const std::string name = std::string("square.") + GetParam().ending;
  ASSERT_EQ(record("--square --seed 1 --passes 10 --scale 2 " + at(name)).status, 0);
  const Video video = decode_video(at(name));
  // With square pixels the display shape equals the stored 8:5. An unset sample aspect of 0:1
  // would give 0 and fail.
  EXPECT_EQ(av_cmp_q(video.display_aspect, AVRational{8, 5}), 0)
      << video.display_aspect.num << ":" << video.display_aspect.den;
}

const Container containers[] = {
    {"mp4", "h264", true},
    {"webm", "vp9", false},
};

// The ending becomes part of the test's name, where googletest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Containers, VideoFiles, ::testing::ValuesIn(containers),
                         [](const ::testing::TestParamInfo<Container>& c) { return std::string(c.param.ending); });

// The index comes first (+faststart), so a browser plays the file while it loads.
TEST_F(RecordFiles, Mp4HasItsIndexBeforeItsData) {
  ASSERT_EQ(record("--seed 1 --passes 30 " + at("quick.mp4")).status, 0);
  const std::string bytes = test::slurp(at("quick.mp4"));
  std::vector<std::string> boxes;
  // Walks the top-level boxes. Each starts with a 4-byte big-endian size that includes its 8-byte
  // header, then a 4-letter type, so adding the size leads to the next header.
  for (std::size_t at_box = 0; at_box + 8 <= bytes.size();) {
    // Going through unsigned char keeps bytes of 0x80 and above from being sign-extended and
    // spoiling the size.
    const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
    const std::uint32_t size = byte(at_box) << 24 | byte(at_box + 1) << 16 | byte(at_box + 2) << 8 | byte(at_box + 3);
    boxes.push_back(bytes.substr(at_box + 4, 4));
    // Sizes 0 (up to the end of the file) and 1 (a 64-bit size follows) are special in MP4. The
    // walk stops there with the type already noted, since adding 0 would loop for ever.
    if (size < 8) break;
    at_box += size;
  }
  ASSERT_GE(boxes.size(), 3u);
  EXPECT_EQ(boxes[0], "ftyp");
  // Both must be found before their order means anything: a missing mdat gives end(), and any moov
  // would compare as earlier.
  const auto moov = std::find(boxes.begin(), boxes.end(), "moov"), mdat = std::find(boxes.begin(), boxes.end(), "mdat");
  EXPECT_TRUE(moov != boxes.end() && mdat != boxes.end() && moov < mdat) << "moov before mdat";
}

}  // namespace
}  // namespace wj
