/*
 * Encodes a noise picture as kitty graphics frames, splits the stream back into its commands and
 * checks their keys, chunk sizes and order. For one frame the chunks are joined, decoded from
 * base64 and then from PNG by libspng, and compared pixel by pixel with the palette's colours. The
 * fixture rebuilds the same palette and picture before each of its tests. The base64 encoder is
 * also tested alone, on short inputs.
 */
#include "display/terminal/kitty_image.h"

#include <gtest/gtest.h>
#include <spng.h>

#include <map>
#include <string>
#include <vector>

#include "display/widen.h"
#include "terminal/image_streams.h"

namespace wj {
namespace {

// The escape sequences of a kitty stream: the keys before ';' and the data after it.
struct Command {
  std::map<std::string, std::string> keys;
  std::string data;
};

// Expects commands back to back with nothing between them; a stray byte fails the check at the
// start of the next command.
std::vector<Command> commands_of(const std::string& stream) {
  std::vector<Command> commands;
  std::size_t at = 0;
  while (at < stream.size()) {
    EXPECT_EQ(stream.compare(at, 3, "\x1B_G"), 0) << "at " << at;
    const std::size_t end = stream.find("\x1B\\", at);
    // Going on without a terminator would set at to npos + 2, which wraps round to 1, and the
    // stream would be read again.
    if (end == std::string::npos) {
      ADD_FAILURE() << "unterminated command";
      break;
    }
    const std::string body = stream.substr(at + 3, end - at - 3);
    // Without a ';' this is npos, so the whole body counts as keys and data stays empty.
    const std::size_t semicolon = body.find(';');
    Command command;
    const std::string keys = body.substr(0, semicolon);
    for (std::size_t k = 0; k < keys.size();) {
      // For "a=T,f=100" the commas are taken at 3 and then, at the end, at the size 9, so k
      // becomes 10 and the loop stops. An unclamped npos + 1 would be 0 and start over.
      const std::size_t comma = std::min(keys.find(',', k), keys.size());
      const std::string pair = keys.substr(k, comma - k);
      command.keys[pair.substr(0, pair.find('='))] = pair.substr(pair.find('=') + 1);
      k = comma + 1;
    }
    if (semicolon != std::string::npos) command.data = body.substr(semicolon + 1);
    commands.push_back(command);
    at = end + 2;
  }
  return commands;
}

using test::decode_base64;

// The PNG decoded to 8-bit RGB.
std::vector<std::uint8_t> decode_png(const std::string& png, std::uint32_t& width, std::uint32_t& height) {
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, png.data(), png.size());
  spng_ihdr ihdr{};
  EXPECT_EQ(spng_get_ihdr(ctx, &ihdr), 0);
  width = ihdr.width;
  height = ihdr.height;
  std::size_t size = 0;
  spng_decoded_image_size(ctx, SPNG_FMT_RGB8, &size);
  std::vector<std::uint8_t> pixels(size);
  // RGB8 makes libspng look each index up in the PNG's own palette, so a wrong palette entry shows
  // as well as a wrong index.
  EXPECT_EQ(spng_decode_image(ctx, pixels.data(), size, SPNG_FMT_RGB8, 0), 0);
  spng_ctx_free(ctx);
  return pixels;
}

class KittyImage : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 256; ++i) {
      // Components stay within 0 to 63. Red repeats every 64 entries but green then differs, so
      // all 256 colours are distinct: entry 5 is (5, 1, 58) and entry 69 is (5, 17, 58).
      palette_[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i % 64), static_cast<std::uint8_t>(i / 4),
                                               static_cast<std::uint8_t>(63 - i % 64)};
    }
    picture_.resize(picture_size);
    // Noise that does not compress well, so the image takes several chunks.
    std::uint32_t next = 7;
    // The fixed start value gives the same noise in every run. The byte comes from bits 16 to 23
    // because the low bits of such a generator repeat after short periods.
    for (auto& p : picture_) {
      next = next * 1103515245u + 12345u;
      p = static_cast<std::uint8_t>(next >> 16);
    }
  }
  Palette palette_{};
  std::vector<std::uint8_t> picture_;
};

TEST_F(KittyImage, AFrameDecodesToThePictureThroughItsPalette) {
  std::string stream;
  append_kitty_frame(picture_.data(), palette_, {80, 30}, 0, stream);
  const std::vector<Command> commands = commands_of(stream);
  // At least two chunks and the closing deletion, or the splitting would go untested.
  ASSERT_GE(commands.size(), 3u);
  const Command& first = commands.front();
  EXPECT_EQ(first.keys.at("a"), "T");
  EXPECT_EQ(first.keys.at("f"), "100");
  EXPECT_EQ(first.keys.at("i"), "1");
  EXPECT_EQ(first.keys.at("c"), "80");
  EXPECT_EQ(first.keys.at("r"), "30");
  EXPECT_EQ(first.keys.at("C"), "1");  // the cursor stays, so nothing scrolls
  std::string base64;
  // Stops before the last command, which is the deletion. With 5 commands, chunks 0 to 2 must say
  // m=1 and chunk 3 m=0.
  for (std::size_t i = 0; i + 1 < commands.size(); ++i) {
    EXPECT_LE(commands[i].data.size(), static_cast<std::size_t>(kitty_chunk_size));
    EXPECT_EQ(commands[i].keys.at("m"), i + 2 < commands.size() ? "1" : "0");
    base64 += commands[i].data;
  }
  std::uint32_t width = 0, height = 0;
  const std::vector<std::uint8_t> rgb = decode_png(decode_base64(base64), width, height);
  // A wrong size must end the test here, as the loop below indexes rgb on the strength of it.
  ASSERT_EQ(width, 320u);
  ASSERT_EQ(height, 200u);
  for (int i = 0; i < picture_size; ++i) {
    const Colour c = palette_[picture_[static_cast<std::size_t>(i)]];
    ASSERT_EQ(rgb[static_cast<std::size_t>(i * 3)], widen_component(c.red)) << i;
    ASSERT_EQ(rgb[static_cast<std::size_t>(i * 3 + 1)], widen_component(c.green)) << i;
    ASSERT_EQ(rgb[static_cast<std::size_t>(i * 3 + 2)], widen_component(c.blue)) << i;
  }
  const Command& last = commands.back();  // then the image before it goes
  EXPECT_EQ(last.keys.at("a"), "d");
  EXPECT_EQ(last.keys.at("d"), "I");
  EXPECT_EQ(last.keys.at("i"), "2");
}

TEST_F(KittyImage, FramesAlternateBetweenTwoImages) {
  // Each frame deletes the image that the one before it showed: frame 0 shows image 1, frame 1
  // shows 2 and deletes 1, frame 2 shows 1 and deletes 2.
  for (unsigned frame : {1u, 2u}) {
    std::string stream;
    append_kitty_frame(picture_.data(), palette_, {10, 4}, frame, stream);
    const std::vector<Command> commands = commands_of(stream);
    EXPECT_EQ(commands.front().keys.at("i"), frame == 1 ? "2" : "1");
    EXPECT_EQ(commands.back().keys.at("i"), frame == 1 ? "1" : "2");
  }
}

TEST(Base64, EncodesEveryTailLength) {
  // The last case has bytes above 0x7F, which would go wrong if sign-extended; its bits split into
  // 63, 63, 59 and 61, giving "//79".
  const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xFF\xFE\xFD", "//79"}};
  for (auto [plain, encoded] : cases) {
    std::string out;
    // The length is counted up to the first 0, so a case cannot hold a zero byte.
    append_base64(reinterpret_cast<const std::uint8_t*>(plain), std::char_traits<char>::length(plain), out);
    EXPECT_EQ(out, encoded);
  }
}

}  // namespace
}  // namespace wj
