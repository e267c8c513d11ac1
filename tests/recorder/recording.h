#pragma once
// wobblejar-record run as a user runs it, in a private directory, and the same run in this process for
// the pictures it must have recorded.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/widen.h"
#include "support/script_device.h"
#include "support/text.h"

namespace wj::test {

namespace fs = std::filesystem;

struct Result {
  int status;
  std::string err, out;
};

// What the display showed at the key poll of a pass.
struct Shown {
  std::vector<std::uint8_t> picture;
  Palette palette;
};

class RecordFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // A parameterised test's name holds a slash; the directory is one level, so that it goes as a whole.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    dir = fs::temp_directory_path() / ("wj-record-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  Result record(const std::string& args) {
    const std::string out = (dir / "stdout").string(), err = (dir / "stderr").string();
    const std::string command = std::string(WJ_BUILD_DIR) + "/wobblejar-record " + args + " >" + out + " 2>" + err;
    const int raw = std::system(command.c_str());
    Result result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(err), slurp(out)};
    fs::remove(out);
    fs::remove(err);
    return result;
  }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string at(const std::string& name) const { return (dir / name).string(); }

  fs::path dir;
};

// Runs the program in this process with the same seed and keys, keeping what chosen passes showed.
inline std::map<long, Shown> run_here(std::uint32_t seed, std::map<long, std::vector<std::uint8_t>> keys,
                                      long last_pass, const std::vector<long>& wanted) {
  std::map<long, Shown> shown;
  ScriptDevice device;
  device.keys = std::move(keys);
  device.last_pass = last_pass;
  device.on_poll = [&](long pass) {
    if (std::find(wanted.begin(), wanted.end(), pass) != wanted.end()) {
      shown[pass] = {std::vector<std::uint8_t>(picture(), picture() + picture_size), the_display.palette};
    }
  };
  reset_display();
  attach_device(&device);
  run_main_routine({.seed = seed});
  reset_display();
  return shown;
}

// The picture as the run showed it, each pixel a scale x scale block, as RGB24 through widen_colour.
inline std::vector<std::uint8_t> shown_rgb(const Shown& shown, int scale) {
  const int width = picture_width * scale, height = picture_height * scale;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t colour = widen_colour(shown.palette[shown.picture[(y / scale) * picture_width + x / scale]]);
      std::uint8_t* out = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      out[0] = static_cast<std::uint8_t>(colour >> 16);
      out[1] = static_cast<std::uint8_t>(colour >> 8);
      out[2] = static_cast<std::uint8_t>(colour);
    }
  }
  return rgb;
}

// The passes from..passes recorded with --every.
inline std::vector<long> recorded_passes(long from, long passes, long every) {
  std::vector<long> wanted;
  for (long pass = from; pass <= passes; pass += every) wanted.push_back(pass);
  return wanted;
}

}  // namespace wj::test
