// The all-or-nothing output file with both kinds of temporary file: the unnamed one and the hidden,
// named one used where a file system has no unnamed files; the hidden files a killed writer left,
// removed by the next; the owner, group and set-ID bits of a replaced file.
#include "display/recorder/output_file.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/text.h"

namespace wj::record {
namespace {

namespace fs = std::filesystem;

// Runs each test once for each kind of temporary file, in a directory made afresh by SetUp and
// removed by TearDown. Since nothing else writes there, names() shows exactly what the test and
// OutputFile left behind, hidden files included.
class OutputFiles : public ::testing::TestWithParam<TempFile> {
 protected:
  void SetUp() override {
    // The process id and the parameter's number keep test processes running side by side, and the
    // two kinds of temporary file, out of each other's directories.
    dir = fs::temp_directory_path() /
          ("wj-output-" + std::to_string(::getpid()) + "-" + std::to_string(static_cast<int>(GetParam())));
    // A killed run leaves its directory, and process ids come round again, so old contents go
    // first.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Sorted, because a directory is listed in no set order; the expected lists must be sorted too.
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
    // stat follows links, so this is the mode of a link's target. If it fails, the zeroed struct
    // gives mode 0, which no test expects.
    struct stat info {};
    ::stat((dir / name).c_str(), &info);
    // Drops the file type and keeps the set-ID and sticky bits along with the permissions.
    return info.st_mode & 07777;
  }

  fs::path dir;
};

TEST_P(OutputFiles, NothingIsSeenUntilPlacedAndNothingStaysIfNot) {
  {
    // The inner block ends the file's life before names() looks. Even a file that is complete but
    // not committed must vanish then.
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
  // 255 bytes is the usual Linux limit for one name, so a temporary name made by lengthening this
  // one could not be created.
  const std::string longest(255, 'n');
  write(longest, "long");
  write(longest, "again");  // replacing goes through a hidden name of its own, short
  EXPECT_EQ(names(), std::vector<std::string>{longest});
  EXPECT_EQ(test::slurp(dir / longest), "again");
}

TEST_P(OutputFiles, AReplacedFileKeepsItsModeAndALinkItsTarget) {
  std::ofstream(dir / "private.png") << "old";
  // Under the common umask 022 a new file would get 0644, so 0600 afterwards shows that the mode
  // came from the old file.
  fs::permissions(dir / "private.png", fs::perms::owner_read | fs::perms::owner_write);
  write("private.png", "new");
  EXPECT_EQ(mode_of("private.png"), 0600u);

  fs::create_directory(dir / "sub");
  std::ofstream(dir / "sub" / "real.png") << "old";
  // A relative target counts from the link's own directory. The chain is link2.png, link.png,
  // sub/real.png; renaming a new file over link2.png would replace the link and leave real.png
  // old.
  fs::create_symlink("sub/real.png", dir / "link.png");
  fs::create_symlink("link.png", dir / "link2.png");
  write("link2.png", "through two links");
  EXPECT_TRUE(fs::is_symlink(dir / "link2.png"));
  EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
  EXPECT_EQ(test::slurp(dir / "sub" / "real.png"), "through two links");

  // A link to a missing file is followed as well: the file is made where the link points.
  fs::create_symlink("sub/missing.png", dir / "dangling.png");
  write("dangling.png", "made");
  EXPECT_EQ(test::slurp(dir / "sub" / "missing.png"), "made");

  // The umask can only be read by setting it, so it is set to 0 and put back at once. With 022 the
  // new file must have 0666 & ~022 = 0644.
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
  // The message names the path as it was given: for null that is the link, not /dev/null.
  for (const auto& [name, reason] : refused) {
    try {
      OutputFile file((dir / name).string(), GetParam());
      ADD_FAILURE() << name << " was taken";
    } catch (const RefusedOutput& e) {
      EXPECT_EQ(std::string(e.what()), "cannot write " + (dir / name).string() + ": " + reason);
    }
  }
  // A link to itself never resolves (ELOOP), so there is no file whose type could be named as the
  // reason.
  EXPECT_THROW(OutputFile((dir / "loop").string(), GetParam()), WriteError);
  EXPECT_EQ(names(), (std::vector<std::string>{"loop", "null", "pipe", "taken"}));
}

TEST_P(OutputFiles, RemovesTheHiddenFilesOfKilledWritersOnly) {
  const auto make = [&](const std::string& name) { std::ofstream(dir / name) << "left"; };
  // A hidden name is .wj- and six letters or digits: dead01, Z9y8X7 and live01 fit. The others
  // miss by one rule each: seven characters, two, an underscore, no leading dot, another prefix.
  for (const char* name : {".wj-dead01", ".wj-Z9y8X7", ".wj-live01", ".wj-toolong", ".wj-ab", ".wj-abc_12",
                           "wj-abc123", ".wjx-abc12"}) {
    make(name);
  }
  // These three names fit the pattern, but a directory, a link and a FIFO are not regular files
  // and must stay.
  fs::create_directory(dir / ".wj-dir000");
  fs::create_symlink(".wj-dead01", dir / ".wj-link00");
  ::mkfifo((dir / ".wj-fifo00").c_str(), 0644);
  const bool as_root = ::getuid() == 0;
  if (as_root) {
    make(".wj-other0");
    ASSERT_EQ(::chown((dir / ".wj-other0").c_str(), 65534, 65534), 0);
  }
  // A writer that is still at work holds its file locked.
  const int live = ::open((dir / ".wj-live01").c_str(), O_RDONLY | O_CLOEXEC);
  // A flock lock belongs to the open file description, so it also holds against another open of
  // the file in this same process.
  ASSERT_EQ(::flock(live, LOCK_EX), 0);

  write("out.png", "new");
  std::vector<std::string> kept = {".wj-ab", ".wj-abc_12", ".wj-dir000", ".wj-fifo00", ".wj-link00", ".wj-live01",
                                   ".wj-toolong", ".wjx-abc12", "out.png", "wj-abc123"};
  if (as_root) kept.push_back(".wj-other0");
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(names(), kept) << "removed: the unlocked regular files of ours under a hidden name of ours";
  ::close(live);
}

TEST_P(OutputFiles, AWriterAtWorkKeepsItsHiddenFileWhileAnotherStarts) {
  // With the named kind, second.gif starts while first's hidden file lies in the directory, where
  // it would be taken for a leftover if it were not locked.
  OutputFile first((dir / "first.gif").string(), GetParam());
  std::fputs("first", first.stream());
  write("second.gif", "second");
  EXPECT_EQ(first.commit(), 5u);
  EXPECT_EQ(test::slurp(dir / "first.gif"), "first");
  EXPECT_EQ(names(), (std::vector<std::string>{"first.gif", "second.gif"}));
}

struct Ownership {
  const char* name;
  unsigned writer;  // the user who replaces the file (0: root), in a directory that user owns
  unsigned owner, group, mode;  // the old file's
  unsigned new_owner, new_group, new_mode;  // the new one's
};

// As root every owner, group and set-ID bit is kept; a user who cannot give the file the old owner
// makes it their own, with the permission bits and without the set-ID bits (as cp -p).
constexpr unsigned nobody = 65534;
// One ID that cannot be kept is enough to lose the bits: in the fifth row the owner already is the
// writer, but group 0 cannot be given, so 02775 becomes 0775.
const Ownership ownerships[] = {
    {"SetUidFileOfAnotherUserReplacedByRoot", 0, nobody, nobody, 04751, nobody, nobody, 04751},
    {"SetGidFileOfAnotherGroupReplacedByRoot", 0, 0, nobody, 02755, 0, nobody, 02755},
    {"BothSetIdBitsAndStickyReplacedByRoot", 0, nobody, 0, 07711, nobody, 0, 07711},
    {"SetUidFileOfRootReplacedByAUser", nobody, 0, 0, 04755, nobody, nobody, 0755},
    {"SetGidFileOfRootsGroupReplacedByAUser", nobody, nobody, 0, 02775, nobody, nobody, 0775},
    {"AUsersOwnSetUidFileReplacedByThem", nobody, nobody, nobody, 04700, nobody, nobody, 04700},
};

TEST_P(OutputFiles, AReplacedFileKeepsItsOwnerGroupAndSetIdBitsWhereTheyCanBeKept) {
  if (::getuid() != 0) GTEST_SKIP() << "files of other users are made as root";
  for (const Ownership& c : ownerships) {
    SCOPED_TRACE(c.name);
    const fs::path place = dir / c.name, file = place / "out.png";
    fs::create_directory(place);
    // The writer creates and renames files here, which needs write permission on the directory
    // rather than on the old file.
    ASSERT_EQ(::chown(place.c_str(), c.writer, c.writer), 0);
    std::ofstream(file) << "old";
    // The owner comes before the mode, because chown may clear the set-ID bits.
    ASSERT_EQ(::chown(file.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    // A process that gives up root cannot take it back, so a child does the writing and the parent
    // stays root for the next case.
    const pid_t writer = ::fork();
    if (writer == 0) {
      // The order matters: after setuid the process may no longer change its groups. Without
      // setgroups it would keep root's extra groups and could still give files to them.
      if (c.writer != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(c.writer) != 0 || ::setuid(c.writer) != 0)) {
        ::_exit(3);
      }
      try {
        OutputFile out(file.string(), GetParam());
        std::fputs("new, and longer than the old", out.stream());
        out.commit();
      } catch (const WriteError&) {
        ::_exit(1);
      }
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(writer, &status, 0);
    // The message shows the raw wait status: 256 is exit code 1, a WriteError, and 768 is exit
    // code 3, a failed change of user.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(test::slurp(file), "new, and longer than the old");
    EXPECT_EQ(info.st_uid, c.new_owner);
    EXPECT_EQ(info.st_gid, c.new_group);
    EXPECT_EQ(info.st_mode & 07777, c.new_mode) << std::oct << (info.st_mode & 07777);
  }
}

// The generator's names end up in the test names, where GoogleTest takes only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(TempFiles, OutputFiles, ::testing::Values(TempFile::unnamed, TempFile::named),
                         [](const ::testing::TestParamInfo<TempFile>& kind) {
                           return std::string(kind.param == TempFile::unnamed ? "Unnamed" : "Named");
                         });

}  // namespace
}  // namespace wj::record
