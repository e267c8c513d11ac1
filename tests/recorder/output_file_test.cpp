// The all-or-nothing output file with both kinds of temporary file: the unnamed one and the hidden,
// named one used where a file system has no unnamed files.
#include "display/recorder/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/text.h"

namespace wj::record {
namespace {

namespace fs = std::filesystem;

class OutputFiles : public ::testing::TestWithParam<TempFile> {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("wj-output-" + std::to_string(::getpid()) + "-" + std::to_string(static_cast<int>(GetParam())));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir)) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }
  void write(const std::string& name, const std::string& text) {
    OutputFile file((dir / name).string(), GetParam());
    std::fputs(text.c_str(), file.stream());
    EXPECT_EQ(file.commit(), text.size());
  }
  unsigned mode_of(const std::string& name) const {
    struct stat info {};
    ::stat((dir / name).c_str(), &info);
    return info.st_mode & 07777;
  }

  fs::path dir;
};

TEST_P(OutputFiles, NothingIsSeenUntilPlacedAndNothingStaysIfNot) {
  {
    OutputFile file((dir / "out.png").string(), GetParam());
    std::fputs("data", file.stream());
    file.complete();
    EXPECT_TRUE(fs::exists(dir / "out.png") == false);
  }
  EXPECT_TRUE(names().empty()) << "a file never placed leaves nothing";
  write("out.png", "whole");
  EXPECT_EQ(names(), std::vector<std::string>{"out.png"});
  EXPECT_EQ(test::slurp(dir / "out.png"), "whole");
}

TEST_P(OutputFiles, TheLongestNamesAFileSystemTakes) {
  const std::string longest(255, 'n');
  write(longest, "long");
  write(longest, "again");  // replacing goes through a hidden name of its own, short
  EXPECT_EQ(names(), std::vector<std::string>{longest});
  EXPECT_EQ(test::slurp(dir / longest), "again");
}

TEST_P(OutputFiles, AReplacedFileKeepsItsModeAndALinkItsTarget) {
  std::ofstream(dir / "private.png") << "old";
  fs::permissions(dir / "private.png", fs::perms::owner_read | fs::perms::owner_write);
  write("private.png", "new");
  EXPECT_EQ(mode_of("private.png"), 0600u);

  fs::create_directory(dir / "sub");
  std::ofstream(dir / "sub" / "real.png") << "old";
  fs::create_symlink("sub/real.png", dir / "link.png");
  fs::create_symlink("link.png", dir / "link2.png");
  write("link2.png", "through two links");
  EXPECT_TRUE(fs::is_symlink(dir / "link2.png"));
  EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
  EXPECT_EQ(test::slurp(dir / "sub" / "real.png"), "through two links");

  fs::create_symlink("sub/missing.png", dir / "dangling.png");
  write("dangling.png", "made");
  EXPECT_EQ(test::slurp(dir / "sub" / "missing.png"), "made");

  const mode_t mask = ::umask(0);
  ::umask(mask);
  write("fresh.png", "new");
  EXPECT_EQ(mode_of("fresh.png"), 0666u & ~mask);
}

TEST_P(OutputFiles, RefusesWhatIsNotARegularFile) {
  fs::create_directory(dir / "taken");
  ::mkfifo((dir / "pipe").c_str(), 0644);
  fs::create_symlink("/dev/null", dir / "null");
  fs::create_symlink("loop", dir / "loop");
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"taken", "it is a directory"}, {"pipe", "it is not a regular file"}, {"null", "it is not a regular file"}};
  for (const auto& [name, reason] : refused) {
    try {
      OutputFile file((dir / name).string(), GetParam());
      ADD_FAILURE() << name << " was taken";
    } catch (const RefusedOutput& e) {
      EXPECT_EQ(std::string(e.what()), "cannot write " + (dir / name).string() + ": " + reason);
    }
  }
  EXPECT_THROW(OutputFile((dir / "loop").string(), GetParam()), WriteError);
  EXPECT_EQ(names(), (std::vector<std::string>{"loop", "null", "pipe", "taken"}));
}

INSTANTIATE_TEST_SUITE_P(TempFiles, OutputFiles, ::testing::Values(TempFile::unnamed, TempFile::named),
                         [](const ::testing::TestParamInfo<TempFile>& kind) {
                           return std::string(kind.param == TempFile::unnamed ? "Unnamed" : "Named");
                         });

}  // namespace
}  // namespace wj::record
