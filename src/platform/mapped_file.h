// Files read through a read-only mapping, so that scattered reads cost no
// copy and no system call.
//
// A mapped file that cannot be read (cut short while the run reads it, or an
// I/O error) gives SIGBUS where the program touches it. The handler puts
// zeros in place of the pages that failed and notes the failure; the run then
// ends as after a failed read (by default "Unable to read %s. Aborting" and
// the reason) at the next checkMappedReads, which every console line of the
// thread that mapped the file makes first, so that nothing read from the
// zeros is shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace platform {

class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile() { unmap(); }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  /// Maps the file `name` whole (the name must outlive the mapping: the
  /// message of a failed read names it). False (errno set) when it cannot be
  /// opened or mapped; an empty file cannot be mapped (EINVAL).
  bool map(const char* name);
  /// What a failed read of the file prints before the run ends: `format`
  /// with the file's name on `stream`, then the reason.
  void setReadFailure(std::FILE* stream, const char* format);
  /// Gives the mapping back.
  void unmap();
  bool isMapped() const { return data_ != nullptr; }
  const char* data() const { return data_; }
  std::int64_t size() const { return size_; }
  /// Whether the file is now shorter than it was mapped: its last bytes read
  /// as zeros then, without a fault.
  bool shrunk() const;
  /// Lets go of the pages of the mapping held in memory; they are read again
  /// (from the system's cache, mostly) when touched.
  void forgetPages();

 private:
  int fd_ = -1;
  char* data_ = nullptr;
  std::int64_t size_ = 0;
  int slot_ = -1;
};

/// Ends the run when a read of a file mapped by the calling thread has failed
/// since the last check.
void checkMappedReads();

}  // namespace platform
