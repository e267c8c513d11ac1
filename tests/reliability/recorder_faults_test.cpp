// wobblejar-record in hostile surroundings and at the edges of its input, for each kind of file (PNG,
// GIF, animated PNG and WebP, MP4, WebM): a full disk, a failing one, a file size limit, a CPU time limit, too little memory, a missing or read-only directory, a name taken by a
// directory, a FIFO, a device, a symbolic link or a private file, signals (SIGKILL included) during a
// long recording and during the final commit, more keys at one pass than the queue holds, a GIF frame
// longer than a GIF delay holds, long names, percent signs, and -h. A failure ends with one clear line on
// stderr and the right status, leaves no partial or temporary file and leaves what was there as it
// was; a success writes the whole file and keeps what the old one had (its mode, its link).
//
// Each case runs in a forked harness that, where the case needs it and the machine allows it, takes
// a private mount namespace and mounts a small or read-only tmpfs over the output directory; the
// harness runs the recorder, then reports what the directory holds, since the mount dies with it.
#include <fcntl.h>
#include <gif_lib.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include "support/text.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace wj {
namespace {

namespace fs = std::filesystem;

constexpr int harness_unavailable = 77;  // the harness could not build the surroundings here
const std::string precious = "precious contents";
constexpr auto patience = std::chrono::seconds(30);  // for any state a case waits on

enum class Place { plain, small_tmpfs, read_only };

// What holds the output's name beforehand.
enum class Before {
  nothing,
  precious_file,  // a file of the precious contents, mode 0644
  private_file,   // the same, mode 0600
  directory,      // a directory holding one file of the precious contents
  symlink,        // a symbolic link to real.png, which holds the precious contents
  fifo,
  device_link,    // a symbolic link to /dev/null
};

// When the signal is sent: while the file is written, as its last data is synced, or as it is linked
// to its name (placed).
enum class When { writing, final_commit, placing };

struct Fault {
  const char* name;
  Place place = Place::plain;
  const char* tmpfs_size = "";
  std::vector<std::string> args;
  std::string output;  // the output name inside the output directory
  Before before = Before::precious_file;
  bool series = false;  // complete numbered files written before the fault may stay
  bool writes_at_end = false;  // the file's data is all written when the run ends (an animated WebP)
  rlim_t file_size_limit = RLIM_INFINITY;
  bool ignore_sigxfsz = false;
  rlim_t cpu_seconds = RLIM_INFINITY;
  bool little_memory = false;  // an address space just above what the program needs to start
  rlim_t memory_margin = 3 << 20;  // that much above it: enough to run the passes, too little for scale 8
  int signal = 0;
  When when = When::writing;
  long failed_call = 0;  // a system call that fails with EIO the first time it is made
  // What must come of it:
  int status = 1;         // the exit status, unless it ends by a signal
  int ends_by = 0;        // the signal it ends by
  std::string reason = "";  // what stderr's one line must say; empty: nothing on stderr
  bool written = false;   // the output is written in full, in the name's place
  std::function<void(const fs::path& output)> also = nullptr;  // more checks of a written output
};

void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.name; }

struct Entry {
  std::string name;
  char kind;  // f, d, l (symbolic link), p (FIFO)
  unsigned mode;
  bool complete;  // a whole PNG, GIF or MP4
  std::string text;  // a link's target, or a file's contents when it is the precious one
};

struct Outcome {
  bool exited = false;
  int code = -1, signal = 0;
  std::string err;
  std::vector<Entry> entries;  // what the output directory held afterwards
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

void put_before(const Fault& fault, const fs::path& area) {
  const fs::path at = area / fault.output;
  switch (fault.before) {
    case Before::nothing: break;
    case Before::precious_file: std::ofstream(at) << precious; break;
    case Before::private_file:
      std::ofstream(at) << precious;
      ::chmod(at.c_str(), 0600);
      break;
    case Before::directory:
      fs::create_directory(at);
      std::ofstream(at / "inside") << precious;
      break;
    case Before::symlink:
      std::ofstream(area / "real.png") << precious;
      fs::create_symlink("real.png", at);
      break;
    case Before::fifo: ::mkfifo(at.c_str(), 0644); break;
    case Before::device_link: fs::create_symlink("/dev/null", at); break;
  }
}

bool ends_with(const std::string& bytes, const std::string& tail) {
  return bytes.size() >= tail.size() && bytes.compare(bytes.size() - tail.size(), tail.size(), tail) == 0;
}

// A WebP's RIFF header gives the size of all that follows it.
bool is_complete_webp(const std::string& bytes) {
  if (bytes.size() < 12 || bytes.rfind("RIFF", 0) != 0 || bytes.compare(8, 4, "WEBP") != 0) return false;
  std::uint32_t size = 0;
  for (int i = 3; i >= 0; --i) size = size << 8 | static_cast<unsigned char>(bytes[4 + i]);
  return size + 8 == bytes.size();
}

bool is_complete(const fs::path& path) {
  const std::string bytes = slurp(path);
  if (ends_with(bytes, "IEND\xAE\x42\x60\x82")) return true;  // a PNG, animated or not
  if (bytes.rfind("GIF89a", 0) == 0 && ends_with(bytes, ";")) return true;
  if (is_complete_webp(bytes)) return true;
  return bytes.size() > 8 && bytes.compare(4, 4, "ftyp") == 0;
}

// What the directory holds, listed by name.
std::vector<Entry> list_area(const fs::path& area) {
  std::vector<Entry> entries;
  for (const auto& item : fs::directory_iterator(area)) {
    struct stat info {};
    ::lstat(item.path().c_str(), &info);
    Entry entry{item.path().filename().string(), 'f', info.st_mode & 07777u, false, ""};
    if (S_ISDIR(info.st_mode)) {
      entry.kind = 'd';
      entry.text = slurp(item.path() / "inside");
    } else if (S_ISLNK(info.st_mode)) {
      entry.kind = 'l';
      entry.text = fs::read_symlink(item.path()).string();
    } else if (S_ISFIFO(info.st_mode)) {
      entry.kind = 'p';
    } else {
      entry.complete = is_complete(item.path());
      const std::string bytes = slurp(item.path());
      if (bytes == precious) entry.text = bytes;
    }
    entries.push_back(entry);
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return entries;
}

// The recorder is writing: for a series, a numbered file is in place; otherwise it holds a file of that
// directory open with data in it (an unnamed one is only seen that way), or, for a file written at the
// end, open at all.
bool is_writing(pid_t recorder, const fs::path& area, bool series, bool writes_at_end) {
  std::error_code error;
  if (series) {
    for (const auto& item : fs::directory_iterator(area, error)) {
      const std::string name = item.path().filename().string();
      if (name[0] != '.' && item.is_regular_file(error) && is_complete(item.path())) return true;
    }
    return false;
  }
  const fs::path fds = "/proc/" + std::to_string(recorder) + "/fd";
  for (const auto& fd : fs::directory_iterator(fds, error)) {
    const std::string target = fs::read_symlink(fd.path(), error).string();
    struct stat info {};
    if (!error && target.rfind(area.string() + "/", 0) == 0 && ::stat(fd.path().c_str(), &info) == 0 &&
        S_ISREG(info.st_mode) && (info.st_size > 0 || writes_at_end)) {
      return true;
    }
  }
  return false;
}

void wait_until(const std::function<bool()>& done) {
  const auto give_up = std::chrono::steady_clock::now() + patience;
  while (!done() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Waits for the recorder to end; one that outlives its deadline is killed.
int wait_for_end(pid_t recorder) {
  const auto give_up = std::chrono::steady_clock::now() + patience;
  int status = 0;
  while (::waitpid(recorder, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > give_up) ::kill(recorder, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status;
}

enum class Stop { entry, exit };

// Follows the traced recorder from system call to system call until it enters (or leaves) the first
// call of the given number, and leaves it stopped there; false when it cannot be traced.
bool stop_at_system_call(pid_t recorder, long call, Stop stop) {
#if defined(__x86_64__)
  int status = 0;
  if (::waitpid(recorder, &status, 0) != recorder || !WIFSTOPPED(status)) return false;  // stopped at exec
  ::ptrace(PTRACE_SETOPTIONS, recorder, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  bool entering = true;
  int pass_on = 0;
  for (;;) {
    if (::ptrace(PTRACE_SYSCALL, recorder, nullptr, pass_on) != 0) return false;
    if (::waitpid(recorder, &status, 0) != recorder || !WIFSTOPPED(status)) return false;
    pass_on = 0;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      pass_on = WSTOPSIG(status);
      continue;
    }
    user_regs_struct registers{};
    ::ptrace(PTRACE_GETREGS, recorder, nullptr, &registers);
    if (entering == (stop == Stop::entry) && static_cast<long>(registers.orig_rax) == call) return true;
    entering = !entering;
  }
#else
  (void)recorder;
  (void)call;
  (void)stop;
  return false;
#endif
}

// Sends the signal as the recorder enters (or leaves) the first call of the given number.
bool signal_at_system_call(pid_t recorder, long call, Stop stop, int signal) {
  if (!stop_at_system_call(recorder, call, stop)) return false;
  ::kill(recorder, signal);
  return ::ptrace(PTRACE_DETACH, recorder, nullptr, 0) == 0 || signal == SIGKILL;  // a killed one is gone
}

// The first call of the given number is not made, and fails with the error, as a failing disk fails it.
bool fail_system_call(pid_t recorder, long call, int error) {
#if defined(__x86_64__)
  if (!stop_at_system_call(recorder, call, Stop::entry)) return false;
  user_regs_struct registers{};
  ::ptrace(PTRACE_GETREGS, recorder, nullptr, &registers);
  registers.orig_rax = static_cast<unsigned long long>(-1);  // no such call: the kernel skips it
  ::ptrace(PTRACE_SETREGS, recorder, nullptr, &registers);
  int status = 0;
  if (::ptrace(PTRACE_SYSCALL, recorder, nullptr, 0) != 0) return false;
  if (::waitpid(recorder, &status, 0) != recorder || !WIFSTOPPED(status)) return false;  // its exit
  ::ptrace(PTRACE_GETREGS, recorder, nullptr, &registers);
  registers.rax = static_cast<unsigned long long>(-static_cast<long long>(error));
  ::ptrace(PTRACE_SETREGS, recorder, nullptr, &registers);
  return ::ptrace(PTRACE_DETACH, recorder, nullptr, 0) == 0;
#else
  (void)recorder;
  (void)call;
  (void)error;
  return false;
#endif
}

// The recorder calls fsync only to complete its file after the last write, and linkat only to give it
// a name once complete.
bool signal_when(pid_t recorder, When when, int signal) {
  return when == When::final_commit ? signal_at_system_call(recorder, SYS_fsync, Stop::entry, signal)
                                    : signal_at_system_call(recorder, SYS_linkat, Stop::entry, signal);
}

std::vector<std::string> recorder_command(const Fault& fault, const fs::path& area) {
  std::vector<std::string> args = {std::string(WJ_BUILD_DIR) + "/wobblejar-record"};
  args.insert(args.end(), fault.args.begin(), fault.args.end());
  args.push_back((area / fault.output).string());
  return args;
}

[[noreturn]] void exec_with_limit(std::vector<std::string> args, rlim_t address_space, const fs::path& err,
                                  const Fault* fault) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(fd, STDERR_FILENO);
  const int null = ::open("/dev/null", O_RDWR);
  ::dup2(null, STDIN_FILENO);
  ::dup2(null, STDOUT_FILENO);
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  if (address_space != RLIM_INFINITY) {
    const rlimit limit{address_space, address_space};
    ::setrlimit(RLIMIT_AS, &limit);
  }
  if (fault != nullptr) {
    if (fault->ignore_sigxfsz) std::signal(SIGXFSZ, SIG_IGN);
    if (fault->file_size_limit != RLIM_INFINITY) {
      const rlimit limit{fault->file_size_limit, fault->file_size_limit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (fault->cpu_seconds != RLIM_INFINITY) {
      const rlimit limit{fault->cpu_seconds, fault->cpu_seconds + 60};
      ::setrlimit(RLIMIT_CPU, &limit);
    }
    const bool traced = (fault->signal != 0 && fault->when != When::writing) || fault->failed_call != 0;
    if (traced) ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
  }
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

bool starts_within(rlim_t address_space) {
  const pid_t probe = ::fork();
  if (probe == 0) {
    exec_with_limit({std::string(WJ_BUILD_DIR) + "/wobblejar-record", "--version"}, address_space, "/dev/null",
                    nullptr);
  }
  int status = 0;
  ::waitpid(probe, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The smallest address space in which the recorder starts at all (its libraries mapped), found by
// halving; the out-of-memory case gives it a little more than that. 0 when it needs more than 4 GiB
// (a sanitized build reserves far more for its shadow memory).
rlim_t smallest_address_space() {
  rlim_t low = 1 << 20, high = rlim_t{4} << 30;  // fails at low, runs at high
  if (!starts_within(high)) return 0;
  while (high - low > (1 << 18)) {
    const rlim_t middle = low + (high - low) / 2;
    (starts_within(middle) ? high : low) = middle;
  }
  return high;
}

// The harness: surroundings, one recorder run, and a report of what was left.
[[noreturn]] void run_harness(const Fault& fault, const fs::path& area, const fs::path& err, const fs::path& report) {
  ::umask(022);
  if (!make_surroundings(fault, area)) ::_exit(harness_unavailable);
  put_before(fault, area);
  if (!finish_surroundings(fault, area)) ::_exit(harness_unavailable);
  rlim_t address_space = RLIM_INFINITY;
  if (fault.little_memory) {
    const rlim_t needed = smallest_address_space();
    if (needed == 0) ::_exit(harness_unavailable);
    address_space = needed + fault.memory_margin;
  }

  const pid_t recorder = ::fork();
  if (recorder == 0) exec_with_limit(recorder_command(fault, area), address_space, err, &fault);
  if (fault.failed_call != 0) {
    if (!fail_system_call(recorder, fault.failed_call, EIO)) {
      ::kill(recorder, SIGKILL);
      ::waitpid(recorder, nullptr, 0);
      ::_exit(harness_unavailable);
    }
  } else if (fault.signal != 0 && fault.when != When::writing) {
    if (!signal_when(recorder, fault.when, fault.signal)) {
      ::kill(recorder, SIGKILL);
      ::waitpid(recorder, nullptr, 0);
      ::_exit(harness_unavailable);
    }
  } else if (fault.signal != 0) {
    wait_until([&] { return is_writing(recorder, area, fault.series, fault.writes_at_end); });
    ::kill(recorder, fault.signal);
  }
  const int status = wait_for_end(recorder);

  std::ofstream out(report);
  out << (WIFEXITED(status) ? "exited " : "signalled ") << (WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status))
      << "\n";
  for (const Entry& entry : list_area(area)) {
    out << entry.kind << " " << entry.mode << " " << entry.complete << " " << entry.name << "\n"
        << entry.text.size() << " " << entry.text << "\n";
  }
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
    Entry entry;
    int complete = 0;
    std::size_t length = 0;
    while (in >> entry.kind >> entry.mode >> complete) {
      in.ignore();
      std::getline(in, entry.name);
      in >> length;
      in.ignore();
      entry.text.resize(length);
      in.read(entry.text.data(), static_cast<std::streamsize>(length));
      entry.complete = complete != 0;
      outcome.entries.push_back(entry);
    }
    outcome.err = slurp(err);
    return true;
  }

  fs::path scratch, area;
};

std::string describe(const std::vector<Entry>& entries) {
  std::string text;
  for (const Entry& e : entries) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%o", e.mode);
    text += std::string(1, e.kind) + " " + mode + (e.complete ? " complete " : " ") + e.name +
            (e.text.empty() ? "" : " '" + e.text + "'") + "\n";
  }
  return text;
}

// What the directory must hold afterwards: what was there before, or the new output in its place.
std::vector<Entry> expected_entries(const Fault& fault) {
  const bool new_file = fault.written;
  const Entry old_file{fault.output, 'f', 0644, false, precious};
  const Entry new_output{fault.output, 'f', 0644, true, ""};
  switch (fault.before) {
    case Before::nothing: return new_file ? std::vector<Entry>{new_output} : std::vector<Entry>{};
    case Before::precious_file: return {new_file ? new_output : old_file};
    case Before::private_file: {
      Entry e = new_file ? new_output : old_file;
      e.mode = 0600;
      return {e};
    }
    case Before::directory: return {{fault.output, 'd', 0755, false, precious}};
    case Before::symlink: {
      const Entry link{fault.output, 'l', 0777, false, "real.png"};
      const Entry real{"real.png", 'f', 0644, new_file, new_file ? "" : precious};
      return link.name < real.name ? std::vector<Entry>{link, real} : std::vector<Entry>{real, link};
    }
    case Before::fifo: return {{fault.output, 'p', 0644, false, ""}};
    case Before::device_link: return {{fault.output, 'l', 0777, false, "/dev/null"}};
  }
  return {};
}

bool same_entry(const Entry& a, const Entry& b) {
  return a.name == b.name && a.kind == b.kind && a.mode == b.mode && a.complete == b.complete && a.text == b.text;
}

TEST_P(RecorderFaults, OneClearLineNothingLeftAndTheOldFileKept) {
  const Fault& fault = GetParam();
  Outcome outcome;
  if (!run(outcome)) {
    GTEST_SKIP() << "this machine cannot build the surroundings (a private tmpfs, tracing the recorder, or an "
                    "address space limit the program starts in)";
  }

  if (fault.ends_by != 0) {
    EXPECT_EQ(outcome.signal, fault.ends_by) << "ends by the signal it was sent, so its caller sees why";
  } else {
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.code, fault.status) << outcome.err;
  }
  if (fault.reason.empty()) {
    EXPECT_EQ(outcome.err, "");
  } else {
    EXPECT_EQ(outcome.err.rfind("wobblejar-record: ", 0), 0u) << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    EXPECT_EQ(outcome.err.back(), '\n');
    const bool as_root = ::getuid() == 0;
    const std::string reason = fault.place == Place::read_only && !as_root ? "Permission denied" : fault.reason;
    EXPECT_NE(outcome.err.find(reason), std::string::npos) << outcome.err;
  }

  std::vector<Entry> left;
  long shots = 0;
  for (const Entry& entry : outcome.entries) {
    // Numbered files completed before the fault are whole PNGs and may stay; nothing else may be there.
    const bool finished_shot = fault.series && entry.name[0] != '.' && entry.complete;
    if (finished_shot) ++shots;
    else left.push_back(entry);
  }
  if (fault.series && fault.signal != 0) {
    EXPECT_GT(shots, 0);
    EXPECT_NE(outcome.err.find("the " + std::to_string(shots) + (shots == 1 ? " file" : " files")),
              std::string::npos)
        << "the line tells that the finished files are kept: " << outcome.err;
  }
  const std::vector<Entry> expected = expected_entries(fault);
  EXPECT_TRUE(std::equal(left.begin(), left.end(), expected.begin(), expected.end(), same_entry))
      << "left:\n" << describe(left) << "expected:\n" << describe(expected);
  if (fault.also) fault.also(area / (fault.before == Before::symlink ? "real.png" : fault.output));
}

// A SIGKILL just after the complete file is linked under its hidden name, before the rename over the
// old file: nothing runs at a SIGKILL, so the hidden file stays, and the next run into the directory
// removes it.
TEST(RecorderKilledWhilePlacing, TheNextRunRemovesTheHiddenFileItLeft) {
  const fs::path scratch = fs::temp_directory_path() / ("wj-killed-" + std::to_string(::getpid()));
  const fs::path area = scratch / "out", err = scratch / "stderr";
  fs::remove_all(scratch);
  fs::create_directories(area);
  std::ofstream(area / "keep.png") << precious;
  const Fault killed{.name = "killed", .args = {"--seed", "1", "--passes", "50"}, .output = "keep.png",
                     .signal = SIGKILL, .when = When::placing};
  const pid_t first = ::fork();
  if (first == 0) exec_with_limit(recorder_command(killed, area), RLIM_INFINITY, err, &killed);
  if (!signal_at_system_call(first, SYS_linkat, Stop::exit, SIGKILL)) {
    ::kill(first, SIGKILL);
    ::waitpid(first, nullptr, 0);
    fs::remove_all(scratch);
    GTEST_SKIP() << "the recorder cannot be traced here";
  }
  const int status = wait_for_end(first);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  std::vector<Entry> left = list_area(area);
  ASSERT_EQ(left.size(), 2u) << describe(left);
  EXPECT_EQ(left[0].name.rfind(".wj-", 0), 0u) << describe(left);
  EXPECT_TRUE(left[0].complete) << "the hidden file is the whole new one";
  EXPECT_EQ(left[1].text, precious) << "the old file is still there";

  Fault again = killed;
  again.signal = 0;
  const pid_t second = ::fork();
  if (second == 0) exec_with_limit(recorder_command(again, area), RLIM_INFINITY, err, &again);
  const int second_status = wait_for_end(second);
  EXPECT_TRUE(WIFEXITED(second_status) && WEXITSTATUS(second_status) == 0) << slurp(err);
  left = list_area(area);
  ASSERT_EQ(left.size(), 1u) << describe(left);
  EXPECT_EQ(left[0].name, "keep.png");
  EXPECT_TRUE(left[0].complete);
  fs::remove_all(scratch);
}

// A GIF whose recorded frames last longer than one delay holds shows each as equal frames that add up.
void expect_true_delays(const fs::path& gif_path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(gif_path.c_str(), &error);
  ASSERT_NE(gif, nullptr);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  std::vector<int> delays;
  for (int i = 0; i < gif->ImageCount; ++i) {
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, i, &control);
    delays.push_back(control.DelayTime);
  }
  DGifCloseFile(gif, &error);
  // Frame 1 ends at 46000 / 70 s = 65714 cs, frame 2 at 131429 cs.
  EXPECT_EQ(delays, (std::vector<int>{32857, 32857, 32858, 32857}));
}

std::string keys_past_the_queue() {
  std::string keys;
  for (int i = 0; i < 64; ++i) keys += "1:space,";
  return keys + "1:esc";
}

const std::string long_name = std::string(246, 'n') + ".gif", longest_name = std::string(251, 'n') + ".gif";

const Fault faults[] = {
    {.name = "FullDiskDuringAGif", .place = Place::small_tmpfs, .tmpfs_size = "64k",
     .args = {"--seed", "1", "--passes", "200"}, .output = "keep.gif", .reason = "No space left on device"},
    {.name = "FullDiskWhenThePngIsWritten", .place = Place::small_tmpfs, .tmpfs_size = "16k",
     .args = {"--seed", "1", "--passes", "50"}, .output = "keep.png", .reason = "No space left on device"},
    {.name = "FullDiskDuringAnMp4", .place = Place::small_tmpfs, .tmpfs_size = "64k",
     .args = {"--seed", "1", "--passes", "700"}, .output = "keep.mp4", .reason = "keep.mp4: No space left on device"},
    {.name = "FullDiskDuringAWebm", .place = Place::small_tmpfs, .tmpfs_size = "64k",
     .args = {"--seed", "1", "--passes", "300"}, .output = "keep.webm",
     .reason = "keep.webm: No space left on device"},
    // The WebM's header is written again at the end, to say its exact display size.
    {.name = "WebmHeaderRewriteFails", .args = {"--seed", "1", "--passes", "50"}, .output = "keep.webm",
     .failed_call = SYS_pwrite64, .reason = "keep.webm: Input/output error"},
    {.name = "FullDiskDuringAnApng", .place = Place::small_tmpfs, .tmpfs_size = "64k",
     .args = {"--seed", "1", "--passes", "300"}, .output = "keep.apng",
     .reason = "keep.apng: No space left on device"},
    {.name = "FullDiskWhenTheWebpIsWritten", .place = Place::small_tmpfs, .tmpfs_size = "64k",
     .args = {"--seed", "1", "--passes", "50"}, .output = "keep.webp", .writes_at_end = true,
     .reason = "keep.webp: No space left on device"},
    {.name = "FileSizeLimitIgnored", .args = {"--seed", "1", "--passes", "200"}, .output = "keep.gif",
     .file_size_limit = 100'000, .ignore_sigxfsz = true, .reason = "File too large"},
    {.name = "FileSizeLimitSignalled", .args = {"--seed", "1", "--passes", "200"}, .output = "keep.gif",
     .file_size_limit = 100'000, .reason = "File too large"},
    {.name = "FileSizeLimitDuringAnMp4", .args = {"--seed", "1", "--passes", "700"}, .output = "keep.mp4",
     .file_size_limit = 100'000, .reason = "keep.mp4: File too large"},
    {.name = "FileSizeLimitWhenTheWebpIsWritten", .args = {"--seed", "1", "--passes", "100"},
     .output = "keep.webp", .writes_at_end = true, .file_size_limit = 100'000, .reason = "keep.webp: File too large"},
    {.name = "OutOfMemoryForAWebpAtScale8", .args = {"--seed", "1", "--passes", "5", "--scale", "8"},
     .output = "keep.webp", .writes_at_end = true, .little_memory = true, .reason = "keep.webp: out of memory"},
    {.name = "OutOfMemoryForAnMp4AtScale8", .args = {"--seed", "1", "--passes", "5", "--scale", "8"},
     .output = "keep.mp4", .little_memory = true, .reason = "keep.mp4: out of memory"},
    // Enough for the pictures, too little for libx264's own buffers, whose failure it reports itself.
    {.name = "OutOfMemoryInsideLibx264", .args = {"--seed", "1", "--passes", "5", "--scale", "8"},
     .output = "keep.mp4", .little_memory = true, .memory_margin = rlim_t{300} << 20,
     .reason = "keep.mp4: out of memory"},
    {.name = "OutOfMemoryForAnApngAtScale8", .args = {"--seed", "1", "--passes", "5", "--scale", "8"},
     .output = "keep.apng", .little_memory = true, .reason = "keep.apng: out of memory"},
    {.name = "OutOfMemoryAtScale8", .args = {"--seed", "1", "--passes", "5", "--scale", "8"}, .output = "keep.png",
     .little_memory = true, .reason = "keep.png: out of memory"},
    {.name = "MissingDirectory", .args = {"--passes", "10"}, .output = "no/such/dir/x.png", .before = Before::nothing,
     .reason = "No such file or directory"},
    {.name = "ReadOnlyDirectory", .place = Place::read_only, .args = {"--passes", "10"}, .output = "keep.gif",
     .reason = "Read-only file system"},
    {.name = "ReadOnlyDirectoryForAWebp", .place = Place::read_only, .args = {"--passes", "10"},
     .output = "keep.webp", .writes_at_end = true, .reason = "Read-only file system"},
    {.name = "OntoADirectoryNamedApng", .args = {"--passes", "10"}, .output = "taken.apng",
     .before = Before::directory, .status = 2, .reason = "taken.apng: it is a directory"},
    {.name = "OntoADirectory", .args = {"--passes", "10"}, .output = "taken.gif", .before = Before::directory,
     .status = 2, .reason = "taken.gif: it is a directory"},
    {.name = "OntoAFifo", .args = {"--passes", "10"}, .output = "pipe.png", .before = Before::fifo, .status = 2,
     .reason = "pipe.png: it is not a regular file"},
    {.name = "OntoALinkToADevice", .args = {"--passes", "10"}, .output = "null.png", .before = Before::device_link,
     .status = 2, .reason = "null.png: it is not a regular file"},
    {.name = "ThroughASymbolicLink", .args = {"--passes", "10"}, .output = "link.png", .before = Before::symlink,
     .status = 0, .reason = "10 passes, 1 frame, ", .written = true},
    {.name = "OverAPrivateFile", .args = {"--passes", "10"}, .output = "keep.png", .before = Before::private_file,
     .status = 0, .reason = "10 passes, 1 frame, ", .written = true},
    {.name = "SigintDuringALongRecording", .args = {"--passes", "100000000"}, .output = "keep.gif",
     .signal = SIGINT, .ends_by = SIGINT, .reason = "interrupted at pass"},
    {.name = "SigtermDuringALongRecording", .args = {"--passes", "100000000"}, .output = "keep.gif",
     .signal = SIGTERM, .ends_by = SIGTERM, .reason = "interrupted at pass"},
    {.name = "SigtermDuringALongMp4", .args = {"--passes", "100000000"}, .output = "keep.mp4", .signal = SIGTERM,
     .ends_by = SIGTERM, .reason = "interrupted at pass"},
    {.name = "SigtermDuringALongApng", .args = {"--passes", "100000000"}, .output = "keep.apng",
     .signal = SIGTERM, .ends_by = SIGTERM, .reason = "interrupted at pass"},
    {.name = "SigtermDuringALongWebp", .args = {"--passes", "100000000"}, .output = "keep.webp",
     .writes_at_end = true, .signal = SIGTERM, .ends_by = SIGTERM, .reason = "interrupted at pass"},
    {.name = "SigkillDuringAWebpLeavesNothing", .args = {"--passes", "100000000"}, .output = "keep.webp",
     .writes_at_end = true, .signal = SIGKILL, .ends_by = SIGKILL},
    {.name = "SigkillLeavesNoHiddenFile", .args = {"--passes", "100000000"}, .output = "keep.gif",
     .signal = SIGKILL, .ends_by = SIGKILL},
    {.name = "CpuTimeLimitEndsTheRunLikeSigterm", .args = {"--passes", "100000000"}, .output = "keep.gif",
     .cpu_seconds = 1, .ends_by = SIGXCPU, .reason = "interrupted at pass"},
    {.name = "SigintDuringTheFinalCommit", .args = {"--seed", "1", "--passes", "50"}, .output = "keep.png",
     .signal = SIGINT, .when = When::final_commit, .ends_by = SIGINT,
     .reason = "interrupted at pass 50; nothing written"},
    {.name = "SigintWhileTheFileIsPlaced", .args = {"--seed", "1", "--passes", "50"}, .output = "keep.png",
     .signal = SIGINT, .when = When::placing, .ends_by = SIGINT,
     .reason = "/keep.png was written in full", .written = true},
    {.name = "SigtermWhileAGifIsPlacedOverNothing", .args = {"--seed", "1", "--passes", "50"}, .output = "new.gif",
     .before = Before::nothing, .signal = SIGTERM, .when = When::placing, .ends_by = SIGTERM,
     .reason = "/new.gif was written in full", .written = true},
    {.name = "SigintDuringTheFinalCommitOfAnApng", .args = {"--seed", "1", "--passes", "50"}, .output = "keep.apng",
     .signal = SIGINT, .when = When::final_commit, .ends_by = SIGINT,
     .reason = "interrupted at pass 50; nothing written"},
    {.name = "SigintDuringTheFinalCommitOfAWebp", .args = {"--seed", "1", "--passes", "50"}, .output = "keep.webp",
     .signal = SIGINT, .when = When::final_commit, .ends_by = SIGINT,
     .reason = "interrupted at pass 50; nothing written"},
    {.name = "WebpThroughASymbolicLink", .args = {"--passes", "10"}, .output = "link.webp",
     .before = Before::symlink, .status = 0, .reason = "10 passes, 10 frames, ", .written = true},
    {.name = "FullDiskDuringASeries", .place = Place::small_tmpfs, .tmpfs_size = "64k",
     .args = {"--seed", "1", "--passes", "50"}, .output = "shot%03d.png", .before = Before::nothing, .series = true,
     .reason = "No space left on device"},
    {.name = "SighupDuringALongSeries", .args = {"--passes", "100000000"}, .output = "shot%06d.png",
     .before = Before::nothing, .series = true, .signal = SIGHUP, .ends_by = SIGHUP, .reason = "interrupted at pass"},
    {.name = "KeysPastTheQueuesRoomWaitTheirTurn", .args = {"--seed", "1", "--keys", keys_past_the_queue()},
     .output = "keys.png", .before = Before::nothing, .status = 0, .reason = "65 passes, 1 frame, ", .written = true},
    {.name = "GifFramesLongerThanADelayHolds", .args = {"--seed", "1", "--passes", "46001", "--every", "46000"},
     .output = "long.gif", .before = Before::nothing, .status = 0, .reason = "46001 passes, 2 frames, ",
     .written = true, .also = expect_true_delays},
    {.name = "NameOf250Bytes", .args = {"--passes", "3"}, .output = long_name, .status = 0,
     .reason = "3 passes, 2 frames, ", .written = true},
    {.name = "NameOf255Bytes", .args = {"--passes", "3"}, .output = longest_name, .before = Before::nothing,
     .status = 0, .reason = "3 passes, 2 frames, ", .written = true},
    {.name = "PercentSignTakenLiterally", .args = {"--passes", "3"}, .output = "100%.png", .before = Before::nothing,
     .status = 0, .reason = "/100%.png, ", .written = true},
    {.name = "ShortHelpOptionWritesNothing", .args = {"-h"}, .output = "x.png", .before = Before::nothing,
     .status = 0},
    {.name = "DoublePercentTakenLiterally", .args = {"--passes", "3"}, .output = "100%%.png",
     .before = Before::nothing, .status = 0, .reason = "/100%%.png, ", .written = true},
};

std::string name_fault(const ::testing::TestParamInfo<Fault>& fault) { return fault.param.name; }

INSTANTIATE_TEST_SUITE_P(Faults, RecorderFaults, ::testing::ValuesIn(faults), name_fault);

}  // namespace
}  // namespace wj
