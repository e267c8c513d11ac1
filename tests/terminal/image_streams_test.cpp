// What the program writes to a terminal in each image protocol, decoded back to pixels by libspng
// and compared exactly with the recorder's PNGs of the same seeded run: every kitty image and every
// OSC 1337 inline image of the stream is the picture of one of the run's passes, pixel for pixel
// and colour for colour, and the passes follow in order.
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

INSTANTIATE_TEST_SUITE_P(Protocols, ImageStreams,
                         ::testing::Values(Protocol{"kitty", test::kitty_pngs}, Protocol{"iterm", test::inline_pngs}),
                         [](const auto& param_info) { return std::string(param_info.param.graphics); });

}  // namespace
}  // namespace wj
