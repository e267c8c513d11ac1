// What the program writes to a terminal in each image protocol, decoded back to pixels by libspng
// (and libsixel's sixel2png) and compared with the recorder's PNGs of the same seeded run: every
// kitty image and every OSC 1337 inline image of the stream is the picture of one of the run's
// passes, pixel for pixel and colour for colour, and the passes follow in order; a sixel image is
// one of them scaled by whole pixels, each colour within the rounding of sixel's percentages.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "terminal/image_streams.h"
#include "terminal/pty_session.h"

namespace wj {
namespace {

using test::PtySession;
using test::pump_until;
using namespace std::chrono_literals;

constexpr const char* seed = "7";
constexpr int recorded_passes = 700;  // ten seconds at 70 passes a second
constexpr std::size_t images_wanted = 12;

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
    passes_ = new std::map<std::string, int>(test::record_pictures(*dir_, seed, recorded_passes));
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
    const std::string rgb = test::rgb_of_png(pngs[i]);
    ASSERT_FALSE(rgb.empty()) << "image " << i << " is no 320 x 200 PNG";
    const auto found = passes_->find(rgb);
    ASSERT_NE(found, passes_->end()) << "image " << i << " is the picture of no recorded pass";
    EXPECT_GE(found->second, last_pass) << "image " << i;
    last_pass = found->second;
  }
  EXPECT_GT(last_pass, 1);
}

// Whether the sixel image (width x height, RGB) is the recorded picture scaled to the nearest
// pixel, each component within the rounding of a percentage.
bool sixel_shows(const std::string& image, std::uint32_t width, std::uint32_t height, const std::string& picture) {
  constexpr int percent_rounding = 2;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::size_t source_row = y * 200 / height;
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t source = (source_row * 320 + x * 320 / width) * 3, shown = (std::size_t{y} * width + x) * 3;
      for (int c = 0; c < 3; ++c) {
        const int difference = static_cast<unsigned char>(image[shown + c]) - static_cast<unsigned char>(picture[source + c]);
        if (difference > percent_rounding || difference < -percent_rounding) return false;
      }
    }
  }
  return true;
}

TEST_F(ImageStreams, EverySixelImageIsARecordedPictureScaled) {
  std::vector<std::unique_ptr<PtySession>> sessions;
  sessions.push_back(std::make_unique<PtySession>(
      *dir_ + "/pid", 80, 24,
      std::vector<std::string>{"WOBBLEJAR_TERMINAL_GRAPHICS=sixel", std::string("WOBBLEJAR_SEED=") + seed,
                               "WOBBLEJAR_RATE=70"}));
  PtySession& s = *sessions[0];
  s.resize(80, 24, 800, 480);  // 608 x 456 pixels of image
  ASSERT_TRUE(pump_until(sessions, 20s, [&] { return s.seen().find("Press a key") != std::string::npos; }));
  s.type("x");
  constexpr std::size_t sixels_wanted = 4;
  ASSERT_TRUE(pump_until(sessions, 20s, [&] { return test::sixel_images(s.seen()).size() >= sixels_wanted; }));
  s.type("\x1B");
  ASSERT_TRUE(pump_until(sessions, 10s, [&] { return s.ended(); }));
  const std::vector<std::string> sixels = test::sixel_images(s.seen());
  for (std::size_t i = 0; i < sixels_wanted; ++i) {
    std::uint32_t width = 0, height = 0;
    const std::string image = test::rgb_of_any_png(test::png_of_sixel(sixels[i], *dir_), width, height);
    ASSERT_FALSE(image.empty()) << "sixel " << i << " not decoded";
    EXPECT_EQ(width, 608u);
    EXPECT_EQ(height, 456u);
    bool found = false;
    for (const auto& [picture, pass] : *passes_) {
      if (sixel_shows(image, width, height, picture)) {
        found = true;
        break;
      }
    }
    EXPECT_TRUE(found) << "sixel " << i << " shows the picture of no recorded pass";
  }
}

INSTANTIATE_TEST_SUITE_P(Protocols, ImageStreams,
                         ::testing::Values(Protocol{"kitty", test::kitty_pngs}, Protocol{"iterm", test::inline_pngs}),
                         [](const auto& param_info) { return std::string(param_info.param.graphics); });

}  // namespace
}  // namespace wj
