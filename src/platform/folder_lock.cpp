#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace platform {

FolderLock tryLockFolder(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? FolderLock::kHeld : FolderLock::kUnsupported;
  }
  return FolderLock::kTaken;
}

bool lockCurrentFolder() {
  // Kept open to the end: closing it would drop the lock.
  static int folder = -1;
  if (folder >= 0) return true;
  int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;
  FolderLock lock = tryLockFolder(fd);
  if (lock != FolderLock::kTaken) {
    ::close(fd);
    return lock != FolderLock::kHeld;
  }
  folder = fd;
  return true;
}

const char* currentFolderPath() {
  static char path[PATH_MAX];
  if (!::getcwd(path, sizeof path)) return ".";
  return path;
}

}  // namespace platform
