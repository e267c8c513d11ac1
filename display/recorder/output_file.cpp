#include "display/recorder/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace wj::record {
namespace {

constexpr int most_links_followed = 40;  // as the kernel's own limit for a path
constexpr int name_attempts = 100;       // random names tried before giving up
const char* const hidden_prefix = ".wj-";

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A hidden name of fixed length in dir, such as dir/.wj-k3ZQ0a, not yet taken when drawn.
std::string draw_hidden_name(const std::string& dir) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::minstd_rand draw(static_cast<unsigned>(std::random_device{}()) ^ static_cast<unsigned>(::getpid()));
  std::string name = dir + "/" + hidden_prefix;
  for (int i = 0; i < 6; ++i) name += letters[draw() % (sizeof letters - 1)];
  return name;
}

bool lacks_unnamed_files(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

}  // namespace

OutputFile::OutputFile(std::string path, TempFile temp) : path_(std::move(path)), target_(path_) {
  struct stat info {};
  for (int links = 0;; ++links) {
    if (::lstat(target_.c_str(), &info) != 0) break;  // missing, or a place that is reported later
    target_existed_ = true;
    if (!S_ISLNK(info.st_mode)) break;
    if (links == most_links_followed) fail(std::strerror(ELOOP));
    std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 4096) + 1, '\0');
    const ssize_t length = ::readlink(target_.c_str(), link.data(), link.size());
    if (length < 0) fail(std::strerror(errno));
    link.resize(static_cast<std::size_t>(length));
    target_ = link[0] == '/' ? link : directory_of(target_) + "/" + link;
    target_existed_ = false;
  }
  if (target_existed_ && S_ISDIR(info.st_mode)) throw RefusedOutput("cannot write " + path_ + ": it is a directory");
  if (target_existed_ && !S_ISREG(info.st_mode)) {
    throw RefusedOutput("cannot write " + path_ + ": it is not a regular file");
  }
  dir_ = directory_of(target_);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const unsigned mode = target_existed_ ? (info.st_mode & 07777) : (0666 & ~mask);

  if (temp == TempFile::unnamed) open_unnamed(dir_, mode);
  if (fd_ < 0) open_named(dir_, mode);
  stream_ = ::fdopen(fd_, "wb");
  if (stream_ == nullptr) {
    const int error = errno;
    ::close(fd_);
    if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
    fail(std::strerror(error));
  }
}

void OutputFile::open_unnamed(const std::string& dir, unsigned mode) {
  fd_ = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ < 0 && lacks_unnamed_files(errno)) return;  // the named file instead
  if (fd_ < 0) fail(std::strerror(errno));
  ::fchmod(fd_, mode);
}

void OutputFile::open_named(const std::string& dir, unsigned mode) {
  temp_path_ = dir + "/" + hidden_prefix + "XXXXXX";
  fd_ = ::mkostemp(temp_path_.data(), O_CLOEXEC);
  if (fd_ < 0) fail(std::strerror(errno));
  ::fchmod(fd_, mode);
}

OutputFile::~OutputFile() {
  if (stream_ != nullptr) std::fclose(stream_);
  if (!placed_ && !temp_path_.empty()) ::unlink(temp_path_.c_str());
}

std::uint64_t OutputFile::complete() {
  const bool written = std::fflush(stream_) == 0 && !std::ferror(stream_) && ::fsync(fd_) == 0;
  if (!written) fail(std::strerror(errno));
  struct stat info {};
  if (::fstat(fd_, &info) != 0) fail(std::strerror(errno));
  return static_cast<std::uint64_t>(info.st_size);
}

void OutputFile::place() {
  if (temp_path_.empty()) {
    link_into_place();
  } else if (::rename(temp_path_.c_str(), target_.c_str()) != 0) {
    fail(std::strerror(errno));
  }
  placed_ = true;
  const int closed = std::fclose(stream_);
  stream_ = nullptr;
  if (closed != 0) fail(std::strerror(errno));
}

// An unnamed file gets a name by linking it; over a file that is there, through a hidden name and a rename,
// since a link never replaces a name.
void OutputFile::link_into_place() {
  const std::string by_descriptor = "/proc/self/fd/" + std::to_string(fd_);
  auto link_as = [&](const std::string& name) {
    if (::linkat(AT_FDCWD, by_descriptor.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != ENOENT) return false;
    // No /proc: the descriptor itself, which needs the right to read any directory.
    return ::linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
  };
  if (!target_existed_) {
    if (link_as(target_)) return;
    if (errno != EEXIST) fail(std::strerror(errno));
  }
  for (int attempt = 0; attempt < name_attempts; ++attempt) {
    const std::string hidden = draw_hidden_name(dir_);
    if (!link_as(hidden)) {
      if (errno == EEXIST) continue;
      fail(std::strerror(errno));
    }
    if (::rename(hidden.c_str(), target_.c_str()) != 0) {
      const int error = errno;
      ::unlink(hidden.c_str());
      fail(std::strerror(error));
    }
    return;
  }
  fail(std::strerror(EEXIST));
}

void OutputFile::fail(const std::string& reason) const {
  throw WriteError("cannot write " + path_ + ": " + reason);
}

}  // namespace wj::record
