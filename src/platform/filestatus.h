// File status by name: size and modification time.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

struct FileStatus {
  std::int64_t size = 0;
  /// Modification time in nanoseconds since the epoch, at the finest
  /// resolution the file system keeps.
  std::int64_t modifiedNs = 0;
  bool isDirectory = false;
  bool isRegular = false;
};

/// Status of `path`, or nothing (errno set) when it cannot be examined.
std::optional<FileStatus> fileStatus(const char* path);

}  // namespace platform
