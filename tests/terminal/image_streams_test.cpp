// What the program writes to a terminal in each image protocol, decoded back to pixels by libspng
// and compared exactly with the recorder's PNGs of the same seeded run: every kitty image and every
// OSC 1337 inline image of the stream is the picture of one of the run's passes, pixel for pixel
// and colour for colour, and the passes follow in order.
#include <spng.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "terminal/pty_session.h"

namespace wj {
namespace {

using test::PtySession;
using test::pump_until;
using namespace std::chrono_literals;

constexpr const char* seed = "7";
constexpr int recorded_passes = 700;  // ten seconds at 70 passes a second
constexpr std::size_t images_wanted = 12;

std::string decode_base64(const std::string& text) {
  std::string out;
  unsigned value = 0;
  int bits = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else break;  // padding
    value = value << 6 | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>(value >> bits & 0xFF);
    }
  }
  return out;
}

// 8-bit RGB of a 320 x 200 PNG, empty when it is no such PNG.
std::string rgb_of_png(const std::string& png) {
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
  spng_set_png_buffer(ctx.get(), png.data(), png.size());
  spng_ihdr ihdr{};
  std::size_t size = 0;
  if (spng_get_ihdr(ctx.get(), &ihdr) != 0 || ihdr.width != 320 || ihdr.height != 200 ||
      spng_decoded_image_size(ctx.get(), SPNG_FMT_RGB8, &size) != 0) {
    return {};
  }
  std::string rgb(size, '\0');
  if (spng_decode_image(ctx.get(), rgb.data(), size, SPNG_FMT_RGB8, 0) != 0) return {};
  return rgb;
}

// The PNGs of a kitty stream: the data of each image's chunks, from its a=T command to m=0.
std::vector<std::string> kitty_pngs(const std::string& stream) {
  std::vector<std::string> pngs;
  std::string base64;
  bool in_image = false;
  for (std::size_t at = stream.find("\x1B_G"); at != std::string::npos; at = stream.find("\x1B_G", at + 3)) {
    const std::size_t end = stream.find("\x1B\\", at);
    if (end == std::string::npos) break;
    const std::string body = stream.substr(at + 3, end - at - 3);
    const std::size_t semicolon = body.find(';');
    if (semicolon == std::string::npos) continue;
    const std::string keys = body.substr(0, semicolon);
    if (keys.find("a=T") != std::string::npos) {
      in_image = true;
      base64.clear();
    }
    if (!in_image) continue;
    base64 += body.substr(semicolon + 1);
    if (keys.find("m=0") != std::string::npos) {
      pngs.push_back(decode_base64(base64));
      in_image = false;
    }
  }
  return pngs;
}

// The PNGs of OSC 1337 File= sequences, each ended by BEL.
std::vector<std::string> inline_pngs(const std::string& stream) {
  std::vector<std::string> pngs;
  const std::string start = "\x1B]1337;File=";
  for (std::size_t at = stream.find(start); at != std::string::npos; at = stream.find(start, at + 1)) {
    const std::size_t colon = stream.find(':', at);
    const std::size_t end = stream.find('\a', at);
    if (colon == std::string::npos || end == std::string::npos || colon > end) break;
    const std::string arguments = stream.substr(at + start.size(), colon - at - start.size());
    EXPECT_NE(arguments.find("inline=1"), std::string::npos) << arguments;
    EXPECT_NE(arguments.find("preserveAspectRatio=0"), std::string::npos) << arguments;
    const std::string png = decode_base64(stream.substr(colon + 1, end - colon - 1));
    EXPECT_NE(arguments.find("size=" + std::to_string(png.size()) + ";"), std::string::npos) << arguments;
    pngs.push_back(png);
  }
  return pngs;
}

struct Protocol {
  const char* graphics;
  std::vector<std::string> (*pngs_of)(const std::string& stream);
};

void PrintTo(const Protocol& p, std::ostream* out) { *out << p.graphics; }

class ImageStreams : public ::testing::TestWithParam<Protocol> {
 protected:
  static void SetUpTestSuite() {
    dir_ = new std::string(std::filesystem::temp_directory_path() / ("wj-streams-" + std::to_string(getpid())));
    std::filesystem::create_directories(*dir_);
    const std::string command = std::string(WJ_BUILD_DIR) + "/wobblejar-record --seed " + seed + " --passes " +
                                std::to_string(recorded_passes) + " " + *dir_ + "/%05d.png > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    passes_ = new std::map<std::string, int>;
    for (int pass = 1; pass <= recorded_passes; ++pass) {
      char name[16];
      std::snprintf(name, sizeof name, "/%05d.png", pass);
      std::FILE* file = std::fopen((*dir_ + name).c_str(), "rb");
      ASSERT_NE(file, nullptr) << name;
      std::string png;
      char buffer[65536];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) png.append(buffer, n);
      std::fclose(file);
      const std::string rgb = rgb_of_png(png);
      ASSERT_FALSE(rgb.empty()) << name;
      passes_->emplace(rgb, pass);  // the first pass of a picture repeated
    }
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*dir_);
    delete dir_;
    delete passes_;
  }
  static std::string* dir_;
  static std::map<std::string, int>* passes_;
};

std::string* ImageStreams::dir_ = nullptr;
std::map<std::string, int>* ImageStreams::passes_ = nullptr;

TEST_P(ImageStreams, EveryImageIsARecordedPictureExactly) {
  const Protocol& protocol = GetParam();
  std::vector<std::unique_ptr<PtySession>> sessions;
  sessions.push_back(std::make_unique<PtySession>(
      *dir_ + "/pid", 80, 24,
      std::vector<std::string>{std::string("WOBBLEJAR_TERMINAL_GRAPHICS=") + protocol.graphics,
                               std::string("WOBBLEJAR_SEED=") + seed, "WOBBLEJAR_RATE=70"}));
  PtySession& s = *sessions[0];
  s.resize(80, 24, 800, 480);
  ASSERT_TRUE(pump_until(sessions, 20s, [&] { return s.seen().find("Press a key") != std::string::npos; }));
  s.type("x");
  ASSERT_TRUE(pump_until(sessions, 20s, [&] { return protocol.pngs_of(s.seen()).size() >= images_wanted; }))
      << "fewer than " << images_wanted << " images";
  s.type("\x1B");
  ASSERT_TRUE(pump_until(sessions, 10s, [&] { return s.ended(); }));
  EXPECT_EQ(s.status(), 0);

  const std::vector<std::string> pngs = protocol.pngs_of(s.seen());
  int last_pass = 0;
  for (std::size_t i = 0; i < pngs.size(); ++i) {
    const std::string rgb = rgb_of_png(pngs[i]);
    ASSERT_FALSE(rgb.empty()) << "image " << i << " is no 320 x 200 PNG";
    const auto found = passes_->find(rgb);
    ASSERT_NE(found, passes_->end()) << "image " << i << " is the picture of no recorded pass";
    EXPECT_GE(found->second, last_pass) << "image " << i;
    last_pass = found->second;
  }
  EXPECT_GT(last_pass, 1);
}

INSTANTIATE_TEST_SUITE_P(Protocols, ImageStreams,
                         ::testing::Values(Protocol{"kitty", kitty_pngs}, Protocol{"iterm", inline_pngs}),
                         [](const auto& param_info) { return std::string(param_info.param.graphics); });

}  // namespace
}  // namespace wj
