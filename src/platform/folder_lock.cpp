#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// The current folder and the pages' folder at most.
constexpr int kMaxLocks = 4;

// The locked folders, kept open to the end: closing one would drop its lock.
struct FolderLocks {
  int descriptors[kMaxLocks];
  dev_t devices[kMaxLocks];
  ino_t inodes[kMaxLocks];
  int count = 0;
};
FolderLocks locks;

bool lockedHere(const struct stat& folder) {
  for (int i = 0; i < locks.count; ++i) {
    if (locks.devices[i] == folder.st_dev && locks.inodes[i] == folder.st_ino) return true;
  }
  return false;
}

}  // namespace

FolderLock tryLockFolder(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? FolderLock::kHeld : FolderLock::kUnsupported;
  }
  return FolderLock::kTaken;
}

bool lockFolder(const char* folder) {
  int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;
  struct stat status {};
  // A second lock of our own folder through another descriptor would be refused by our first one.
  if (::fstat(fd, &status) != 0 || lockedHere(status) || locks.count == kMaxLocks) {
    ::close(fd);
    return true;
  }
  FolderLock lock = tryLockFolder(fd);
  if (lock != FolderLock::kTaken) {
    ::close(fd);
    return lock != FolderLock::kHeld;
  }
  locks.descriptors[locks.count] = fd;
  locks.devices[locks.count] = status.st_dev;
  locks.inodes[locks.count] = status.st_ino;
  ++locks.count;
  return true;
}

bool lockCurrentFolder() { return lockFolder("."); }

void releaseFolderLocks() {
  for (int i = 0; i < locks.count; ++i) ::close(locks.descriptors[i]);
  locks.count = 0;
}

const char* folderPath(const char* folder) {
  static char path[PATH_MAX];
  if (!::realpath(folder, path)) return folder;
  return path;
}

const char* currentFolderPath() {
  static char path[PATH_MAX];
  if (!::getcwd(path, sizeof path)) return ".";
  return path;
}

}  // namespace platform
