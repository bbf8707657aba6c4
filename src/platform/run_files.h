// The files a run must not leave behind when it ends early, and the files it
// writes under staged names (platform/file_names.h) until they are whole: the
// pages until the run has succeeded, the index files until all three are
// written. A fatal end (exitProgram) and the signals SIGINT, SIGTERM and
// SIGHUP remove them all, so that a failed or interrupted run leaves the
// pages and index files of the last good run and no temporary file.
//
// Chart pages come the cheaper way of createPage: a page whose name the
// folder does not hold yet is written as an unnamed file and takes its name
// as soon as it is whole, to be removed again if the run fails; a page that
// replaces one is staged and renamed over it by commitPages. Those calls are
// for one thread besides the main one (the page writer), which must not take
// the cleanup signals: a handler waits until that thread is out of them, and
// lets it start no other, before it removes anything.
#pragma once

#include <signal.h>

#include <cstddef>

#include "platform/file.h"

namespace platform {

/// Names a file that the run removes when it ends early; `path` is copied.
void removeOnFailure(const char* path);
/// mkdtemp of `pattern`, and the directory made is removed with the files in
/// it when the run ends early. Returns nullptr (errno set) when it cannot be made.
char* makeDirRemovedOnFailure(char* pattern);
/// The file or directory `path` is gone or stays for good: no longer removed.
void forgetOnFailure(const char* path);

/// Opens a page for writing under a staged name of its own beside
/// `finalName`; the page takes its final name at commitPages. Staging the same
/// name again replaces the earlier page. Closed (errno set) when it cannot be
/// created or when `finalName` is a directory.
File stagePage(const char* finalName);
/// Opens an index file for writing under its staged name, created or emptied;
/// it takes its final name at putInPlace. Closed (errno set) when it cannot be opened.
File stageIndexFile(const char* finalName);

/// A chart page being written by createPage's thread.
struct PageFile {
  int fd = -1;
  std::size_t entry = 0;
  explicit operator bool() const { return fd >= 0; }
};

/// Creates the file of page `finalName`, to be written through its `fd`: an
/// unnamed file in its folder when the folder holds no file of that name,
/// else a staged file beside it (as stagePage). fd -1 (errno set) when it
/// cannot be created or `finalName` is a directory.
PageFile createPage(const char* finalName);
/// For a page written whole: an unnamed page takes its final name now. False
/// (errno set) when it cannot; the page is then given up and the next
/// createPage of that folder stages its file.
bool namePage(PageFile& page);
/// Closes the page's file; false (errno set) when the close fails.
bool closePage(PageFile& page);
/// Forgets a page whose file could not be named or written: its file goes.
void dropPage(PageFile& page);

/// Renames the file staged for `finalName` to that name. On a failed rename
/// prints "Unable to rename %s to %s: %s" and returns false (errno set), the
/// file staying staged; false (ENOENT) too when nothing is staged for it.
bool putInPlace(const char* finalName);
/// Renames every file still staged, which has the permissions of a new file,
/// to its final name, as putInPlace does; a page that replaces one is swapped
/// with it, and the pages replaced are removed after, several at a time.
/// Pages already under their names stay. Returns false at the first rename
/// that fails, the files not renamed staying staged.
bool commitPages();

/// Removes every file, directory and staged file named above, and the pages
/// createPage put under names that were free. Safe in a signal handler; the
/// list is cleared only when `clearList` is set.
void discardRunFiles(bool clearList = true);

/// From now on SIGINT, SIGTERM and SIGHUP discard the run's files and end the
/// process by the same signal. A signal the run was started ignoring stays ignored.
void discardOnSignals();

/// Holds SIGINT, SIGTERM and SIGHUP back in the calling thread for its
/// lifetime. A thread started meanwhile starts with them held, as every
/// thread that works beside the main one must.
class CleanupSignalsHeld {
 public:
  CleanupSignalsHeld();
  ~CleanupSignalsHeld();
  CleanupSignalsHeld(const CleanupSignalsHeld&) = delete;
  CleanupSignalsHeld& operator=(const CleanupSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

/// Forgets everything, removing nothing (tests).
void resetRunFiles();

}  // namespace platform
