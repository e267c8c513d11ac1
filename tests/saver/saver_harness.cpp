/*
 * Runs the saver as a child process and tells from screenshots which recorded pass it is showing.
 * RecordedRun has the recorder write its pictures and maps each picture's digest to its pass;
 * XClient takes a Shot of a window, and pass_shown scales it back to 320 x 200 and looks its
 * digest up. Both sides must therefore yield the same colours in the same row-by-row order.
 * SaverProcess owns the child and its output file, and reads its state from /proc.
 */
#include "saver_harness.h"

#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>


namespace wj::savertest {
namespace {

// Our settings, a display or a daemon's window: what the saver is started without.
const std::vector<std::string> dropped_entries{"WOBBLEJAR_", "DISPLAY=", "WAYLAND_DISPLAY=", "XSCREENSAVER_WINDOW="};

// The process id keeps test programs that run at the same time apart; within one program the
// caller's name has to be distinct.
std::string scratch_file(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("wj-saver-" + std::to_string(getpid()) + "-" + name)).string();
}

// FNV-1a over the pixels' colours.
std::uint64_t digest(const std::vector<std::uint32_t>& pixels) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::uint32_t p : pixels) {
    // Folds a whole 32-bit colour in at once, not byte by byte, so a digest compares only with
    // others made here.
    h ^= p;
    h *= 1099511628211ull;
  }
  return h;
}

std::vector<std::uint32_t> decode_png_colours(const std::string& path) {
  const xtest::Image image = xtest::decode_png(path);
  std::vector<std::uint32_t> colours;
  colours.reserve(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) colours.push_back(image.at(x, y));
  }
  return colours;
}

// Set by the error handler and cleared before a request whose failure matters. Xlib's default
// handler would end the test program, for instance when a window has gone.
bool caught_error = false;
extern "C" int note_error(::Display*, XErrorEvent*) {
  caught_error = true;
  return 0;
}

}  // namespace

XClient::XClient(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
  if (!display_) throw std::runtime_error("cannot open display " + display);
  // The handler holds for the whole process, not just for this connection.
  XSetErrorHandler(note_error);
}

XClient::~XClient() { XCloseDisplay(display_); }

Window XClient::make_window(int width, int height) {
  const Window window = XCreateSimpleWindow(display_, root(), 0, 0, static_cast<unsigned>(width),
                                            static_cast<unsigned>(height), 0, 0, 0);
  XMapWindow(display_, window);
  // Waits until the server has handled the requests, so that another client can already use the
  // window's id.
  XSync(display_, False);
  return window;
}

void XClient::resize(Window window, int width, int height) {
  XResizeWindow(display_, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(display_, False);
}

// Returns a Shot without pixels when the window is gone or cannot be read, as when it is unmapped;
// pass_shown then finds no pass.
Shot XClient::shoot(Window window) {
  Shot shot;
  XWindowAttributes attributes{};
  caught_error = false;
  if (!XGetWindowAttributes(display_, window, &attributes) || caught_error) return shot;
  XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image) return shot;
  shot.width = attributes.width;
  shot.height = attributes.height;
  shot.rgb.reserve(static_cast<std::size_t>(shot.width) * static_cast<std::size_t>(shot.height) * 3);
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const auto pixel = static_cast<std::uint32_t>(XGetPixel(image, x, y));
      // Takes red from bits 16 to 23, then green, then blue: 0x102030 is stored as 0x10, 0x20,
      // 0x30.
      for (int shift : {16, 8, 0}) shot.rgb.push_back(static_cast<std::uint8_t>(pixel >> shift & 0xFF));
    }
  }
  XDestroyImage(image);
  return shot;
}

long XClient::event_masks(Window window) {
  XWindowAttributes attributes{};
  caught_error = false;
  XSync(display_, False);
  if (!XGetWindowAttributes(display_, window, &attributes) || caught_error) return -1;
  // The union of what all clients selected on the window, which is how the saver's own selection
  // shows up on this connection.
  return attributes.all_event_masks;
}

SaverProcess::SaverProcess(const std::string& display, const std::vector<std::string>& args,
                           const std::vector<std::string>& environment)
    : output_file_(scratch_file("out-" + std::to_string(Clock::now().time_since_epoch().count()))) {
  std::vector<std::string> extra{"DISPLAY=" + display};
  extra.insert(extra.end(), environment.begin(), environment.end());
  const std::string binary = std::string(WJ_BUILD_DIR) + "/wobblejar-saver";
  std::vector<std::string> argv{binary};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_ = xtest::start_program(binary, argv, xtest::environment_without(dropped_entries, extra), output_file_);
}

SaverProcess::~SaverProcess() {
  // Once the child has been reaped its id may belong to another process, so it is signalled only
  // before that. SIGKILL also ends a child that is stopped, and waitpid leaves no zombie.
  if (!ended_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  std::remove(output_file_.c_str());
}

bool SaverProcess::running() {
  if (ended_) return false;
  // A zero timeout still polls once. If this poll finds the child ended, it uses up the exit
  // status, and a later wait_for_exit returns nothing.
  return !wait_for_exit(0s);
}

std::optional<int> SaverProcess::wait_for_exit(Clock::duration timeout) {
  const auto deadline = Clock::now() + timeout;
  do {
    int status = 0;
    if (!ended_ && waitpid(pid_, &status, WNOHANG) == pid_) {
      ended_ = true;
      return xtest::exit_status(status);
    }
    // The status goes to the call that reaps the child; later calls return at once without one.
    if (ended_) return std::nullopt;
    std::this_thread::sleep_for(1ms);
  } while (Clock::now() < deadline);
  return std::nullopt;
}

namespace {

// The fields of /proc/PID/stat after the command's closing parenthesis: state is the first.
std::vector<std::string> stat_fields(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> fields;
  // The command name may itself contain spaces and parentheses, so the last one is the end of it.
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return fields;
  std::istringstream rest(line.substr(close + 1));
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

}  // namespace

char SaverProcess::state() {
  const std::vector<std::string> fields = stat_fields(pid_);
  return fields.empty() ? '?' : fields[0][0];
}

long SaverProcess::cpu_ticks() {
  const std::vector<std::string> fields = stat_fields(pid_);  // utime and stime are fields 14 and 15
  // The list starts at field 3, so field 14 is at index 11 and field 15 at 12. The result is -1
  // when the process has gone.
  return fields.size() > 12 ? std::stol(fields[11]) + std::stol(fields[12]) : -1;
}

std::string SaverProcess::output() const {
  std::ifstream in(output_file_);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

RecordedRun::RecordedRun(std::uint32_t seed, long passes, const std::string& keys) : passes_(passes) {
  const std::string folder = scratch_file("frames-" + std::to_string(seed));
  std::filesystem::create_directories(folder);
  std::string command = std::string(WJ_BUILD_DIR) + "/wobblejar-record --seed " + std::to_string(seed) +
                        " --passes " + std::to_string(passes) + (keys.empty() ? "" : " --keys " + keys) + " " +
                        folder + "/%d.png 2>/dev/null";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("the recorder failed: " + command);
  for (long pass = 1; pass <= passes; ++pass) {
    const std::vector<std::uint32_t> colours = decode_png_colours(folder + "/" + std::to_string(pass) + ".png");
    // emplace keeps the first entry, so a picture that repeats stands for the earliest pass that
    // showed it.
    pass_of_picture_.emplace(digest(colours), pass);
  }
  std::filesystem::remove_all(folder);
}

std::optional<long> RecordedRun::pass_shown(const Shot& shot, Area area) const {
  // An area that does not fit, as while a resize is under way, counts as no match instead of
  // reading outside the shot.
  if (area.x < 0 || area.y < 0 || area.x + area.width > shot.width || area.y + area.height > shot.height) return {};
  std::vector<std::uint32_t> sampled(320 * 200);
  for (int y = 0; y < 200; ++y) {
    const int sy = area.y + static_cast<int>((y + 0.5) * area.height / 200);
    for (int x = 0; x < 320; ++x) {
      const int sx = area.x + static_cast<int>((x + 0.5) * area.width / 320);
      sampled[static_cast<std::size_t>(y * 320 + x)] = shot.at(sx, sy);
    }
  }
  const auto found = pass_of_picture_.find(digest(sampled));
  if (found == pass_of_picture_.end()) return {};
  return found->second;
}

Area four_by_three_in(int width, int height) {
  // Too wide gives bars left and right, otherwise above and below. 1600 x 1000 gives a width of
  // 1333 and x = 267 / 2 = 133; 640 x 900 gives a height of 480 and y = 210.
  if (width * 3 > height * 4) {
    const int w = height * 4 / 3;
    return {(width - w) / 2, 0, w, height};
  }
  const int h = width * 3 / 4;
  return {0, (height - h) / 2, width, h};
}

bool black_outside(const Shot& shot, Area area) {
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      // With an area of zero size no pixel is inside, so the call asks whether the whole shot is
      // black.
      const bool inside = x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
      if (!inside && shot.at(x, y) != 0) return false;
    }
  }
  return true;
}

// Counts System V segments by the process that created them. They can outlive it, so this also
// works after the process has ended.
int shared_segments_of(pid_t pid) {
  std::ifstream in("/proc/sysvipc/shm");
  std::string header;
  std::getline(in, header);
  int count = 0;
  // key shmid perms size cpid lpid ...
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string key, id, perms, size;
    long cpid = 0;
    if (fields >> key >> id >> perms >> size >> cpid && cpid == pid) ++count;
  }
  return count;
}

std::string hex(Window window) {
  // Holds the longest 64-bit id: "0x", 16 digits and the terminator make 19.
  char text[20];
  std::snprintf(text, sizeof text, "0x%lx", window);
  return text;
}

}  // namespace wj::savertest
