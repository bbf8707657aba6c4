/*
 * Fills a FileStatus from one stat call, so a symbolic link reports its target.
 */
#include "platform/filestatus.h"

#include <sys/stat.h>

namespace platform {

std::optional<FileStatus> fileStatus(const char* path) {
  struct stat info;
  if (::stat(path, &info) != 0) return std::nullopt;
  FileStatus status;
  status.size = info.st_size;
  // Widened before multiplying, so the product has 64 bits: 2 s and 5 ns give 2000000005.
  status.modifiedNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 +
                      info.st_mtim.tv_nsec;
  status.isDirectory = S_ISDIR(info.st_mode);
  status.isRegular = S_ISREG(info.st_mode);
  return status;
}

}  // namespace platform
