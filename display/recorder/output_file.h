#pragma once
// A file written out of sight and put in place once complete, so that a failed, interrupted or killed
// run never leaves a truncated or stray file, nor touches a file that was there before.
//
// The data goes into an unnamed file in the target's directory (O_TMPFILE), linked into place at the
// end; where the file system has no unnamed files, into a hidden file with a short name of fixed
// length beside the target (.wj-XXXXXX), renamed into place. A name that is a symbolic link is
// followed and its final target replaced. A name taken by anything but a regular file is refused.
//
// A file that was there keeps its owner, its group and its mode, set-user-ID and set-group-ID bits
// included, where the system lets the writer give the new file that owner and group (root always can);
// where it does not, the new file is the writer's, with the old permission bits but no set-ID bits,
// as `cp -p` does.
//
// Over a file that is there, an unnamed file gets its name through a hidden one and a rename (a link
// never replaces a name), so a SIGKILL at that moment, or at any moment with a named file, leaves a
// hidden file behind. The file is locked (flock) for as long as it is being written and placed; each
// new OutputFile removes from its directory the hidden files of this form owned by the same user that
// no living writer holds locked.
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace wj::record {

// A write that failed; the message names the file and the reason.
struct WriteError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The name is taken by something that is not a regular file (a directory, a FIFO, a device).
struct RefusedOutput : WriteError {
  using WriteError::WriteError;
};

enum class TempFile { unnamed, named };  // named: where there are no unnamed files; tests choose it too

class OutputFile {
 public:
  // Creates the file that will take the name's place. Throws RefusedOutput or WriteError.
  explicit OutputFile(std::string path, TempFile temp = TempFile::unnamed);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // a file never placed disappears

  std::FILE* stream() { return stream_; }
  int descriptor() const { return fd_; }  // readable and writable, for writers that seek back
  const std::string& path() const { return path_; }
  bool is_unnamed() const { return temp_path_.empty(); }

  // Flushes and syncs; returns the file's size. Throws WriteError.
  std::uint64_t complete();
  // Puts the completed file in the name's place. Throws WriteError.
  void place();
  std::uint64_t commit() {
    const std::uint64_t size = complete();
    place();
    return size;
  }

  [[noreturn]] void fail(const std::string& reason) const;  // throws WriteError about this file

 private:
  void open_unnamed(const std::string& dir, unsigned mode);
  void open_named(const std::string& dir, unsigned mode);
  void link_into_place();

  void keep_owner_and_mode();

  std::string path_;    // as given, for messages
  std::string target_;  // the name that is replaced, symbolic links followed
  std::string dir_;     // the target's directory
  bool target_existed_ = false;
  unsigned old_mode_ = 0;  // the replaced file's mode, owner and group
  unsigned old_owner_ = 0, old_group_ = 0;
  std::string temp_path_;  // the named file, empty for an unnamed one
  int fd_ = -1;
  std::FILE* stream_ = nullptr;
  bool placed_ = false;
};

}  // namespace wj::record
