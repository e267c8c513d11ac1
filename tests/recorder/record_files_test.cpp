// wobblejar-record run as a user runs it; what it wrote is decoded with the libraries that wrote it.
#include <gif_lib.h>
#include <spng.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "display/display.h"
#include "recorder/recording.h"
#include "support/text.h"

namespace wj {
namespace {

namespace fs = std::filesystem;

using test::slurp;

// A decoded picture in the form shared by PNG files and GIF frames, so that expect_shows can check
// both. Pixels stay palette indices, which catches a wrong index even where two palette entries
// have the same colour.
struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> indices;
  std::array<std::array<std::uint8_t, 3>, 256> colours{};
  int delay = -1;  // GIF frames only
};

using test::RecordFiles;
using test::Result;
using test::run_here;
using test::Shown;

// Reads the header, then the palette, then the pixels, all from memory; bytes has to outlive the
// context that reads from it.
Image decode_png(const std::string& path) {
  const std::string bytes = slurp(path);
  Image image;
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, bytes.data(), bytes.size());
  spng_ihdr ihdr{};
  EXPECT_EQ(spng_get_ihdr(ctx, &ihdr), 0);
  EXPECT_EQ(ihdr.color_type, SPNG_COLOR_TYPE_INDEXED);
  EXPECT_EQ(ihdr.bit_depth, 8);
  spng_plte plte{};
  EXPECT_EQ(spng_get_plte(ctx, &plte), 0);
  // The recorder writes all 256 entries, used or not, so indices and palette can be compared one
  // to one.
  EXPECT_EQ(plte.n_entries, 256u);
  for (int i = 0; i < 256; ++i) image.colours[i] = {plte.entries[i].red, plte.entries[i].green, plte.entries[i].blue};
  image.width = static_cast<int>(ihdr.width);
  image.height = static_cast<int>(ihdr.height);
  image.indices.resize(static_cast<std::size_t>(image.width) * image.height);
  // SPNG_FMT_PNG keeps the file's own format, here one index byte a pixel, which is why width *
  // height bytes are enough.
  EXPECT_EQ(spng_decode_image(ctx, image.indices.data(), image.indices.size(), SPNG_FMT_PNG, 0), 0);
  spng_ctx_free(ctx);
  return image;
}

struct Gif {
  std::vector<Image> frames;
  bool loops = false;
};

// Loads the whole file with DGifSlurp and copies out what the tests need, as giflib frees its own
// data on closing. An unreadable file is reported and gives no frames; ASSERT macros cannot be
// used in a function that returns a value.
Gif decode_gif(const std::string& path) {
  Gif result;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr || DGifSlurp(gif) != GIF_OK) {
    ADD_FAILURE() << "not a GIF: " << path;
    return result;
  }
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& saved = gif->SavedImages[i];
    Image image;
    image.width = saved.ImageDesc.Width;
    image.height = saved.ImageDesc.Height;
    image.indices.assign(saved.RasterBits, saved.RasterBits + image.width * image.height);
    // A frame's own colour map takes precedence over the file's shared one. Entries past the map's
    // end stay black.
    const ColorMapObject* map = saved.ImageDesc.ColorMap ? saved.ImageDesc.ColorMap : gif->SColorMap;
    for (int c = 0; c < 256 && map && c < map->ColorCount; ++c) {
      image.colours[c] = {map->Colors[c].Red, map->Colors[c].Green, map->Colors[c].Blue};
    }
    GraphicsControlBlock control{};
    // A frame without a control block keeps delay -1 and so fails the test's check for at least 2.
    if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK) image.delay = control.DelayTime;
    // giflib hangs an extension block on the image that follows it, so the loop block from the
    // start of the file turns up with the first frame.
    for (int e = 0; e < saved.ExtensionBlockCount; ++e) {
      const ExtensionBlock& block = saved.ExtensionBlocks[e];
      // The block's bytes have no closing NUL, so both the length check and the explicit 11 are
      // needed. The loop count, which follows in another block, is not looked at.
      if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
          std::string(reinterpret_cast<const char*>(block.Bytes), 11) == "NETSCAPE2.0") {
        result.loops = true;
      }
    }
    result.frames.push_back(std::move(image));
  }
  DGifCloseFile(gif, &error);
  return result;
}

// Compares every pixel and palette entry with the display's 320x200 picture. At scale 3, pixel
// (7,4) must equal source pixel (2,1), index 1 * 320 + 2 = 322.
void expect_shows(const Image& image, const Shown& shown, int scale = 1) {
  ASSERT_EQ(image.width, 320 * scale);
  ASSERT_EQ(image.height, 200 * scale);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      // ASSERT stops at the first wrong pixel, which avoids thousands of messages, but it leaves
      // only this function; the calling test goes on.
      ASSERT_EQ(image.indices[y * image.width + x], shown.picture[(y / scale) * 320 + x / scale]) << x << "," << y;
    }
  }
  for (int i = 0; i < 256; ++i) {
    // The display's colours run from 0 to 63 and are widened to 0 to 255 with rounding; 31 is half
    // the divisor. 63 gives 255, and 32 gives (8160 + 31) / 63 = 130.
    const Colour& c = shown.palette[i];
    const std::array<std::uint8_t, 3> widened = {static_cast<std::uint8_t>((c.red * 255 + 31) / 63),
                                                 static_cast<std::uint8_t>((c.green * 255 + 31) / 63),
                                                 static_cast<std::uint8_t>((c.blue * 255 + 31) / 63)};
    ASSERT_EQ(image.colours[i], widened) << "palette entry " << i;
  }
}

TEST_F(RecordFiles, PngIsTheLastPassAsTheDisplayShowedIt) {
  const Result result = record("--seed 1234 --passes 120 --keys 40:space,80:p " + at("out.png"));
  ASSERT_EQ(result.status, 0) << result.err;
  // The expected picture comes from the same seed and keys run inside the test: 0x20 is space,
  // 0x70 is p. The other tests compare in the same way.
  const auto shown = run_here(1234, {{40, {0x20}}, {80, {0x70}}}, 120, {120});
  expect_shows(decode_png(at("out.png")), shown.at(120));
  EXPECT_NE(result.err.find("120 passes, 1 frame, " + at("out.png")), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("passes/s"), std::string::npos);
  EXPECT_EQ(files(), std::vector<std::string>{"out.png"}) << "no temporary file left";
}

TEST_F(RecordFiles, ScaledPngAndTheSeedsLow16Bits) {
  const Result result = record("--seed 66770 --passes 30 --scale 3 " + at("big.png"));  // 66770 = 65536 + 1234
  ASSERT_EQ(result.status, 0) << result.err;
  expect_shows(decode_png(at("big.png")), run_here(1234, {}, 30, {30}).at(30), 3);
}

TEST_F(RecordFiles, AQuitKeyEndsTheRunAndTheLastPassIsRecorded) {
  const Result result = record("--seed 9 --keys 25:P,25:space " + at("early.png"));
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("25 passes"), std::string::npos) << result.err;
  // Keys are read one a pass, so the space queued behind P would have its turn at pass 26, which
  // is never reached; the expected run leaves it out. 0x50 is the capital P.
  expect_shows(decode_png(at("early.png")), run_here(9, {{25, {0x50}}}, 700, {25}).at(25));
}

// The PNG's picture is taken only at passes that may be the last recorded one; whichever way the run
// ends, the file still shows the last recorded pass.
TEST_F(RecordFiles, PngIsTheLastRecordedPassHoweverTheRunEnds) {
  const struct {
    const char* args;
    std::map<long, std::vector<std::uint8_t>> keys;
    // Recorded passes start at 1, or at --from, and go up by --every. With 3 they are 1, 4, 7, 10,
    // 13, so a run ending at 11 shows 10; with 5 they are 1, 6, 11, 16, so one ending at 13 shows
    // 11.
    long ends_at, last_recorded;
  } cases[] = {
      {"--every 3 --passes 11", {}, 11, 10},                       // passes go on after the last recorded one
      {"--every 3 --keys 26:x", {{26, {'x'}}}, 26, 25},             // a quit key between recorded passes
      {"--every 5 --keys 10:space,10:p,10:space,10:esc",            // keys read one a pass: esc at pass 13
       {{10, {0x20}}, {11, {0x70}}, {12, {0x20}}, {13, {0x1B}}}, 13, 11},
      {"--from 5 --every 10 --passes 50 --keys 30:p", {{30, {0x70}}}, 50, 45},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Result result = record(std::string("--seed 21 ") + c.args + " " + at("last.png"));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find(std::to_string(c.ends_at) + " passes, 1 frame"), std::string::npos) << result.err;
    expect_shows(decode_png(at("last.png")), run_here(21, c.keys, c.ends_at, {c.last_recorded}).at(c.last_recorded));
  }
}

TEST_F(RecordFiles, GifHoldsEveryRecordedPassWithItsPaletteAndLoops) {
  const Result result = record("--seed 77 --passes 100 --keys 51:p " + at("run.gif"));
  ASSERT_EQ(result.status, 0) << result.err;
  std::vector<long> wanted;
  // Without --every a GIF takes every second pass: 1, 3 and so on up to 99, which makes 50 frames.
  // Frame i is pass 2i + 1.
  for (long pass = 1; pass <= 100; pass += 2) wanted.push_back(pass);
  const auto shown = run_here(77, {{51, {0x70}}}, 100, wanted);
  const Gif gif = decode_gif(at("run.gif"));
  ASSERT_EQ(gif.frames.size(), 50u);
  EXPECT_TRUE(gif.loops);
  int total = 0;
  for (std::size_t i = 0; i < gif.frames.size(); ++i) {
    SCOPED_TRACE(i);
    expect_shows(gif.frames[i], shown.at(wanted[i]));
    EXPECT_GE(gif.frames[i].delay, 2);
    total += gif.frames[i].delay;
  }
  // A frame lasts 2/70 s, about 2.86 centiseconds, so single delays are rounded, but their sum
  // must not drift: 10035 / 70 = 143, the rounded length of 100 passes.
  EXPECT_EQ(total, (100 * 100 + 35) / 70) << "plays at 70 passes a second";
  // Frame 25 is pass 51 and frame 26 is pass 53.
  EXPECT_NE(gif.frames[25].colours, gif.frames[26].colours) << "p at pass 51 shows from pass 53 on";
}

TEST_F(RecordFiles, SeriesIsNumberedByPass) {
  // Made beforehand, as the recorder does not create missing directories.
  fs::create_directory(dir / "shots");
  // In the pattern %% stands for a plain percent sign and %03d for the pass number, so pass 3
  // becomes f%003.png. The single quotes keep the shell from touching it.
  const Result result =
      record("--seed 5 --passes 20 --from 3 --every 4 '" + at("shots/f%%%03d.png") + "'");
  ASSERT_EQ(result.status, 0) << result.err;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir / "shots")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  // From 3 in steps of 4; the next would be 23, past the end at 20.
  EXPECT_EQ(names, (std::vector<std::string>{"f%003.png", "f%007.png", "f%011.png", "f%015.png", "f%019.png"}));
  const auto shown = run_here(5, {}, 20, {3, 7, 11, 15, 19});
  expect_shows(decode_png(at("shots/f%011.png")), shown.at(11));
  expect_shows(decode_png(at("shots/f%019.png")), shown.at(19));
}

TEST_F(RecordFiles, BadInputWritesNothingAndPointsToHelp) {
  // In turn: keys out of order, an unknown file extension, a scale below 1, and a number format
  // that the pattern does not take.
  for (const std::string& args : {"--keys 30:p,12:p " + at("a.png"), at("a.bmp"), "--scale 0 " + at("a.gif"),
                                 "'" + at("a%5ld.png") + "'"}) {
    const Result result = record(args);
    // Status 2 means the request itself was refused; a file system failure gives 1, as for the
    // missing directory in the next test.
    EXPECT_EQ(result.status, 2) << args;
    // rfind with position 0 can only match at the very start, so this asks whether the text begins
    // with the prefix.
    EXPECT_EQ(result.err.rfind("wobblejar-record: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find("Try 'wobblejar-record --help'"), std::string::npos) << result.err;
    EXPECT_TRUE(files().empty()) << args;
  }
  EXPECT_NE(record("--keys 30:p,12:p x.png").err.find("--keys: pass 12 comes after pass 30"), std::string::npos);
}

TEST_F(RecordFiles, FailuresLeaveAFileThatWasThereUntouched) {
  {
    std::ofstream(at("keep.png")) << "precious";
  }
  // The run ends at pass 3, before anything is recorded.
  Result result = record("--keys 3:esc --from 10 " + at("keep.png"));
  // Ending without a recorded pass counts as an error, and the old file must outlive it.
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("nothing recorded"), std::string::npos) << result.err;
  // A directory in the way of the output name is refused like bad input.
  fs::create_directory(dir / "taken.gif");
  result = record(at("taken.gif"));
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("is a directory"), std::string::npos) << result.err;
  // No such directory.
  result = record(at("missing/out.png"));
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("No such file or directory"), std::string::npos) << result.err;
  EXPECT_EQ(slurp(at("keep.png")), "precious");
  // Checked after all three failures: no hidden temporary file is left and the missing directory
  // was not made.
  EXPECT_EQ(files(), (std::vector<std::string>{"keep.png", "taken.gif"}));
}

TEST_F(RecordFiles, HelpAndVersion) {
  for (const char* help : {"--help", "-h"}) {
    const Result result = record(help);
    EXPECT_EQ(result.status, 0) << help;
    // Help that was asked for goes to standard output, while the summary and the errors go to
    // standard error.
    EXPECT_EQ(result.out.rfind("Usage: wobblejar-record", 0), 0u) << help;
  }
  Result result = record("--help");
  result = record("--version");
  EXPECT_EQ(result.status, 0);
  // Only the program's name and the space after it are checked, so a new version number does not
  // break the test.
  EXPECT_EQ(result.out.rfind("wobblejar-record ", 0), 0u);
}

}  // namespace
}  // namespace wj
