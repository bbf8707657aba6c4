// One run at a time per folder: an advisory lock on a folder itself, which
// the system drops when the process ends, however it ends.
#pragma once

namespace platform {

/// What became of an attempt to lock a folder.
enum class FolderLock {
  kTaken,        // this process holds the lock now
  kHeld,         // another holds it
  kUnsupported,  // the folder cannot be locked at all
};

/// Tries, without waiting, to take the advisory lock on the folder open as
/// `fd`; the lock goes when the last descriptor of that opening is closed.
FolderLock tryLockFolder(int fd);

/// Takes the lock on `folder` for the rest of the process; false when another
/// process holds it. A folder this process has locked already (under any
/// name) stays locked and gives true; one that cannot be opened or locked at
/// all (no lock support) counts as free.
bool lockFolder(const char* folder);

/// lockFolder on the current folder.
bool lockCurrentFolder();

/// Gives every lock back (tests).
void releaseFolderLocks();

/// The absolute path of `folder`, for messages (`folder` itself when it
/// cannot be resolved). The text lasts until the next call.
const char* folderPath(const char* folder);

/// The current folder's absolute path, for messages ("." when unknown).
const char* currentFolderPath();

}  // namespace platform
