#include "display/recorder/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

namespace wj::record {
namespace {

constexpr int most_links_followed = 40;  // as the kernel's own limit for a path
constexpr int name_attempts = 100;       // random names tried before giving up
const char* const hidden_prefix = ".wj-";
constexpr std::size_t hidden_suffix_length = 6;  // as mkostemp's XXXXXX
constexpr unsigned permission_bits = 01777;      // the mode without the set-ID bits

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
  for (std::size_t i = 0; i < hidden_suffix_length; ++i) name += letters[draw() % (sizeof letters - 1)];
  return name;
}

bool lacks_unnamed_files(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

bool is_hidden_name(const std::string& name) {
  const std::size_t prefix = std::strlen(hidden_prefix);
  if (name.size() != prefix + hidden_suffix_length || name.compare(0, prefix, hidden_prefix) != 0) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix), name.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Removes the hidden files a writer killed before it placed its file left in dir: regular files of
// this user under a hidden name of ours that nobody holds locked (a living writer holds its file locked
// until it is placed). Each is removed only while locked here, and only if the name still is that file.
void remove_stale_hidden_files(const std::string& dir) {
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) return;  // the output's own creation reports what is wrong with the directory
  const int dir_fd = ::dirfd(listing);
  while (const dirent* entry = ::readdir(listing)) {
    struct stat named {
    }, opened{};
    if (!is_hidden_name(entry->d_name) || ::fstatat(dir_fd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(named.st_mode) || named.st_uid != ::geteuid()) {
      continue;
    }
    const int fd = ::openat(dir_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    const bool stale = ::fstat(fd, &opened) == 0 && same_file(opened, named) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                       ::fstatat(dir_fd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(opened, named);
    if (stale) ::unlinkat(dir_fd, entry->d_name, 0);
    ::close(fd);
  }
  ::closedir(listing);
}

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
  if (target_existed_) {
    old_mode_ = info.st_mode & 07777;
    old_owner_ = info.st_uid;
    old_group_ = info.st_gid;
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const unsigned mode = target_existed_ ? (old_mode_ & permission_bits) : (0666 & ~mask);

  remove_stale_hidden_files(dir_);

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

// Locked before it ever has a name, so that no other writer takes it for a killed one's.
void OutputFile::open_unnamed(const std::string& dir, unsigned mode) {
  fd_ = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ < 0 && lacks_unnamed_files(errno)) return;  // the named file instead
  if (fd_ < 0) fail(std::strerror(errno));
  ::flock(fd_, LOCK_EX | LOCK_NB);
  ::fchmod(fd_, mode);
}

// Locked as soon as it is made; one that another writer removed in between (taking it, unlocked, for a
// killed writer's) is made again under a new name.
void OutputFile::open_named(const std::string& dir, unsigned mode) {
  for (int attempt = 0; attempt < name_attempts; ++attempt) {
    temp_path_ = dir + "/" + hidden_prefix + std::string(hidden_suffix_length, 'X');
    fd_ = ::mkostemp(temp_path_.data(), O_CLOEXEC);
    if (fd_ < 0) fail(std::strerror(errno));
    ::flock(fd_, LOCK_EX | LOCK_NB);
    struct stat opened {
    }, named{};
    if (::fstat(fd_, &opened) == 0 && ::lstat(temp_path_.c_str(), &named) == 0 && same_file(opened, named)) {
      ::fchmod(fd_, mode);
      return;
    }
    ::close(fd_);
    fd_ = -1;
  }
  temp_path_.clear();
  fail(std::strerror(EEXIST));
}

OutputFile::~OutputFile() {
  if (stream_ != nullptr) std::fclose(stream_);
  if (!placed_ && !temp_path_.empty()) ::unlink(temp_path_.c_str());
}

std::uint64_t OutputFile::complete() {
  if (std::fflush(stream_) != 0 || std::ferror(stream_)) fail(std::strerror(errno));
  keep_owner_and_mode();
  if (::fsync(fd_) != 0) fail(std::strerror(errno));
  struct stat info {};
  if (::fstat(fd_, &info) != 0) fail(std::strerror(errno));
  return static_cast<std::uint64_t>(info.st_size);
}

// The replaced file's owner, group and mode on the new one, once it is written (a write by a process
// without CAP_FSETID clears set-ID bits): each set-ID bit only with the owner or group it belongs to,
// and last, since a change of owner clears them too.
void OutputFile::keep_owner_and_mode() {
  if (!target_existed_) return;
  struct stat info {};
  if (::fstat(fd_, &info) != 0) fail(std::strerror(errno));
  if (info.st_uid != old_owner_ || info.st_gid != old_group_) {
    // The owner and group, or else the group alone; whichever it could, the fstat below reads what the file has.
    [[maybe_unused]] const bool changed =
        ::fchown(fd_, old_owner_, old_group_) == 0 || ::fchown(fd_, static_cast<uid_t>(-1), old_group_) == 0;
    if (::fstat(fd_, &info) != 0) fail(std::strerror(errno));
  }
  unsigned mode = old_mode_ & permission_bits;
  if (info.st_uid == old_owner_) mode |= old_mode_ & S_ISUID;
  if (info.st_gid == old_group_) mode |= old_mode_ & S_ISGID;
  ::fchmod(fd_, mode);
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

void OutputFile::fail(const std::string& reason) const { throw WriteError("cannot write " + path_ + ": " + reason); }

}  // namespace wj::record
