// wobblejar-record in hostile surroundings: a full disk, a file size limit, a missing or read-only
// directory, a directory in the way, and signals during a long recording. Each must end with one
// clear line on stderr and a non-zero status, leave no partial or temporary file, and leave a file
// that was there before as it was.
//
// Each case runs in a forked harness that, where the case needs it and the machine allows it, takes
// a private mount namespace and mounts a small or read-only tmpfs over the output directory; the
// harness runs the recorder, then reports what the directory holds, since the mount dies with it.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include "support/text.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace wj {
namespace {

namespace fs = std::filesystem;

constexpr int harness_unavailable = 77;  // the harness could not build the surroundings here
const std::string precious = "precious contents";

enum class Place { plain, small_tmpfs, read_only };

struct Fault {
  const char* name;
  Place place = Place::plain;
  const char* tmpfs_size = "";
  std::vector<std::string> args;
  std::string output;             // the output name inside the output directory
  bool output_exists = true;      // a file of that name holds the precious contents beforehand
  bool output_is_directory = false;  // a directory of that name, holding one file, is in the way
  bool series = false;            // complete numbered files written before the fault may stay
  rlim_t file_size_limit = RLIM_INFINITY;
  bool ignore_sigxfsz = false;
  int signal = 0;                 // sent once the recording has started writing
  std::string reason;             // what stderr's one line must say
};

void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.name; }

struct Outcome {
  bool exited = false;
  int code = -1, signal = 0;
  std::string err;
  std::vector<std::string> files;  // "name size", "name/" for a directory, as the harness saw them
  std::vector<bool> complete_png;  // each file ends with a PNG's closing chunk
  std::string kept;                // the pre-existing file's contents afterwards
};

using test::slurp;

bool make_surroundings(const Fault& fault, const fs::path& area) {
  if (fault.place == Place::plain) return true;
  if (fault.place == Place::read_only && ::getuid() != 0) return ::chmod(area.c_str(), 0555) == 0;
  if (::unshare(CLONE_NEWNS) != 0) return false;
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  const std::string size = std::string("size=") + (*fault.tmpfs_size ? fault.tmpfs_size : "1m");
  return ::mount("tmpfs", area.c_str(), "tmpfs", 0, size.c_str()) == 0;
}

bool finish_surroundings(const Fault& fault, const fs::path& area) {
  if (fault.place != Place::read_only || ::getuid() != 0) return true;
  return ::mount(nullptr, area.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

bool ends_as_png(const fs::path& path) {
  const std::string bytes = slurp(path);
  static const std::string closing = "IEND\xAE\x42\x60\x82";
  return bytes.size() >= closing.size() && bytes.compare(bytes.size() - closing.size(), closing.size(), closing) == 0;
}

// Waits until the recorder has written data beside the output, then a little longer.
void wait_for_recording(const fs::path& area, const std::string& output) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (bool writing = false; !writing && std::chrono::steady_clock::now() < give_up;) {
    for (const auto& entry : fs::directory_iterator(area)) {
      std::error_code error;
      if (entry.path().filename() != output && fs::file_size(entry.path(), error) > 0 && !error) writing = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

// Waits for the recorder to end; one that outlives a stop signal by 30 s is killed.
int wait_for_end(pid_t recorder, bool signalled) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int status = 0;
  while (::waitpid(recorder, &status, signalled ? WNOHANG : 0) == 0) {
    if (std::chrono::steady_clock::now() > give_up) ::kill(recorder, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status;
}

[[noreturn]] void exec_recorder(const Fault& fault, const fs::path& area, const fs::path& err) {
  std::vector<std::string> args = {std::string(WJ_BUILD_DIR) + "/wobblejar-record"};
  args.insert(args.end(), fault.args.begin(), fault.args.end());
  args.push_back((area / fault.output).string());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(fd, STDERR_FILENO);
  const int null = ::open("/dev/null", O_RDWR);
  ::dup2(null, STDIN_FILENO);
  ::dup2(null, STDOUT_FILENO);
  if (fault.ignore_sigxfsz) std::signal(SIGXFSZ, SIG_IGN);
  if (fault.file_size_limit != RLIM_INFINITY) {
    const rlimit limit{fault.file_size_limit, fault.file_size_limit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

// The harness: surroundings, one recorder run, and a report of what was left.
[[noreturn]] void run_harness(const Fault& fault, const fs::path& area, const fs::path& err, const fs::path& report) {
  if (!make_surroundings(fault, area)) ::_exit(harness_unavailable);
  if (fault.output_exists) std::ofstream(area / fault.output) << precious;
  if (fault.output_is_directory) {
    fs::create_directory(area / fault.output);
    std::ofstream(area / fault.output / "inside") << precious;
  }
  if (!finish_surroundings(fault, area)) ::_exit(harness_unavailable);

  const pid_t recorder = ::fork();
  if (recorder == 0) exec_recorder(fault, area, err);
  if (fault.signal != 0) {
    wait_for_recording(area, fault.output);
    ::kill(recorder, fault.signal);
  }
  const int status = wait_for_end(recorder, fault.signal != 0);

  std::ofstream out(report);
  out << (WIFEXITED(status) ? "exited " : "signalled ") << (WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status))
      << "\n";
  for (const auto& entry : fs::directory_iterator(area)) {
    std::error_code error;
    const auto size = entry.is_regular_file() ? fs::file_size(entry.path(), error) : 0;
    out << (entry.is_regular_file() && ends_as_png(entry.path())) << " " << entry.path().filename().string()
        << (entry.is_directory() ? "/" : " " + std::to_string(size)) << "\n";
  }
  out << "--\n";
  if (fault.output_exists) out << slurp(area / fault.output);
  if (fault.output_is_directory) out << slurp(area / fault.output / "inside");
  out.close();
  ::_exit(0);
}

class RecorderFaults : public ::testing::TestWithParam<Fault> {
 protected:
  void SetUp() override {
    scratch = fs::temp_directory_path() / ("wj-faults-" + std::to_string(::getpid()) + "-" + GetParam().name);
    fs::remove_all(scratch);
    area = scratch / "out";
    fs::create_directories(area);
  }
  void TearDown() override {
    fs::permissions(area, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(scratch);
  }

  // Runs the case; false when this machine cannot build its surroundings.
  bool run(Outcome& outcome) {
    const fs::path err = scratch / "stderr", report = scratch / "report";
    const pid_t harness = ::fork();
    if (harness == 0) run_harness(GetParam(), area, err, report);
    int status = 0;
    ::waitpid(harness, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == harness_unavailable) return false;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the harness failed";

    std::istringstream in(slurp(report));
    std::string how;
    int value = 0;
    in >> how >> value;
    outcome.exited = how == "exited";
    (outcome.exited ? outcome.code : outcome.signal) = value;
    in.ignore();
    for (std::string line; std::getline(in, line) && line != "--";) {
      outcome.complete_png.push_back(line[0] == '1');
      outcome.files.push_back(line.substr(2));
    }
    std::getline(in, outcome.kept, '\0');
    outcome.err = slurp(err);
    return true;
  }

  fs::path scratch, area;
};

TEST_P(RecorderFaults, OneClearLineNothingLeftAndTheOldFileKept) {
  const Fault& fault = GetParam();
  Outcome outcome;
  if (!run(outcome)) {
    GTEST_SKIP() << "this machine cannot mount a private tmpfs";
  }

  if (fault.signal != 0) {
    EXPECT_EQ(outcome.signal, fault.signal) << "ends by the signal it was sent, so its caller sees why";
  } else {
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.code, 1);
  }
  EXPECT_EQ(outcome.err.rfind("wobblejar-record: ", 0), 0u) << outcome.err;
  EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
  EXPECT_EQ(outcome.err.back(), '\n');
  const bool as_root = ::getuid() == 0;
  const std::string reason = fault.place == Place::read_only && !as_root ? "Permission denied" : fault.reason;
  EXPECT_NE(outcome.err.find(reason), std::string::npos) << outcome.err;

  std::vector<std::string> expected, left;
  if (fault.output_exists) expected.push_back(fault.output + " " + std::to_string(precious.size()));
  if (fault.output_is_directory) expected.push_back(fault.output + "/");
  if (fault.output_exists || fault.output_is_directory) {
    EXPECT_EQ(outcome.kept, precious);
  }
  long shots = 0;
  for (std::size_t i = 0; i < outcome.files.size(); ++i) {
    // Numbered files completed before the fault are whole PNGs and may stay; nothing else may be there.
    const bool finished_shot = fault.series && outcome.files[i][0] != '.' && outcome.complete_png[i];
    if (finished_shot) ++shots;
    else left.push_back(outcome.files[i]);
  }
  if (fault.series && fault.signal != 0) {
    EXPECT_GT(shots, 0);
    EXPECT_NE(outcome.err.find("the " + std::to_string(shots) + " files"), std::string::npos)
        << "the line tells that the finished files are kept: " << outcome.err;
  }
  EXPECT_EQ(left, expected) << "a partial or temporary file was left";
}

const Fault faults[] = {
    {.name = "FullDiskDuringAGif", .place = Place::small_tmpfs, .tmpfs_size = "64k",
     .args = {"--seed", "1", "--passes", "200"}, .output = "keep.gif", .reason = "No space left on device"},
    {.name = "FullDiskWhenThePngIsWritten", .place = Place::small_tmpfs, .tmpfs_size = "16k",
     .args = {"--seed", "1", "--passes", "50"}, .output = "keep.png", .reason = "No space left on device"},
    {.name = "FileSizeLimitIgnored", .args = {"--seed", "1", "--passes", "200"}, .output = "keep.gif",
     .file_size_limit = 100'000, .ignore_sigxfsz = true, .reason = "File too large"},
    {.name = "FileSizeLimitSignalled", .args = {"--seed", "1", "--passes", "200"}, .output = "keep.gif",
     .file_size_limit = 100'000, .reason = "File too large"},
    {.name = "MissingDirectory", .args = {"--passes", "10"}, .output = "no/such/dir/x.png", .output_exists = false,
     .reason = "No such file or directory"},
    {.name = "ReadOnlyDirectory", .place = Place::read_only, .args = {"--passes", "10"}, .output = "keep.gif",
     .reason = ": "},
    {.name = "OntoADirectory", .args = {"--passes", "10"}, .output = "taken.gif", .output_exists = false,
     .output_is_directory = true, .reason = "is a directory"},
    {.name = "SigintDuringALongRecording", .args = {"--passes", "100000000"}, .output = "keep.gif",
     .signal = SIGINT, .reason = "interrupted at pass"},
    {.name = "SigtermDuringALongRecording", .args = {"--passes", "100000000"}, .output = "keep.gif",
     .signal = SIGTERM, .reason = "interrupted at pass"},
    {.name = "FullDiskDuringASeries", .place = Place::small_tmpfs, .tmpfs_size = "64k",
     .args = {"--seed", "1", "--passes", "50"}, .output = "shot%03d.png", .output_exists = false, .series = true,
     .reason = "No space left on device"},
    {.name = "SighupDuringALongSeries", .args = {"--passes", "100000000"}, .output = "shot%06d.png",
     .output_exists = false, .series = true, .signal = SIGHUP, .reason = "interrupted at pass"},
};

std::string name_fault(const ::testing::TestParamInfo<Fault>& fault) { return fault.param.name; }

INSTANTIATE_TEST_SUITE_P(Faults, RecorderFaults, ::testing::ValuesIn(faults), name_fault);

}  // namespace
}  // namespace wj
