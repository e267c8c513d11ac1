#pragma once
// A file written beside its final name and renamed into place once complete, so that a failed or
// interrupted run never leaves a truncated file nor touches a file that was there before.
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace wj::record {

// A write that failed; the message names the file and the reason.
struct WriteError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class OutputFile {
 public:
  explicit OutputFile(std::string path);  // creates the temporary file; throws WriteError
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // removes the temporary file unless committed

  std::FILE* stream() { return stream_; }
  const std::string& path() const { return path_; }
  // Flushes, syncs and renames into place; returns the file's size. Throws WriteError.
  std::uint64_t commit();

  [[noreturn]] void fail(const std::string& reason) const;  // throws WriteError about this file

 private:
  std::string path_, temp_path_;
  std::FILE* stream_ = nullptr;
};

}  // namespace wj::record
