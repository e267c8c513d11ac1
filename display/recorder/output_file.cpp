#include "display/recorder/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace wj::record {

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
  struct stat info {};
  if (::stat(path_.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) fail("it is a directory");
  const std::size_t slash = path_.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  temp_path_ = dir + "." + base + ".XXXXXX";
  const int fd = ::mkstemp(temp_path_.data());
  if (fd < 0) fail(std::strerror(errno));
  // mkstemp makes the file private; give it the mode a plainly created file would have.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  stream_ = ::fdopen(fd, "wb");
  if (stream_ == nullptr) {
    const int error = errno;
    ::close(fd);
    ::unlink(temp_path_.c_str());
    fail(std::strerror(error));
  }
}

OutputFile::~OutputFile() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    ::unlink(temp_path_.c_str());
  }
}

std::uint64_t OutputFile::commit() {
  std::FILE* stream = stream_;
  stream_ = nullptr;
  const bool written = std::fflush(stream) == 0 && !std::ferror(stream) && ::fsync(::fileno(stream)) == 0;
  const int error = errno;
  const long size = std::ftell(stream);
  if (std::fclose(stream) != 0 || !written) {
    ::unlink(temp_path_.c_str());
    fail(std::strerror(written ? errno : error));
  }
  if (::rename(temp_path_.c_str(), path_.c_str()) != 0) {
    const int rename_error = errno;
    ::unlink(temp_path_.c_str());
    fail(std::strerror(rename_error));
  }
  return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

void OutputFile::fail(const std::string& reason) const {
  throw WriteError("cannot write " + path_ + ": " + reason);
}

}  // namespace wj::record
