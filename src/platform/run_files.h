// The files a run must not leave behind when it ends early, and the files it
// writes under staged names (platform/file_names.h) until they are whole: the
// pages until the run has succeeded, the index files until all three are
// written. A fatal end (exitProgram) and the signals SIGINT, SIGTERM and
// SIGHUP remove them all, so that a failed or interrupted run leaves the
// pages and index files of the last good run and no temporary file.
//
// Chart pages come the cheaper way of createPage: each is written as an
// unnamed file and named when whole; a page whose name the folder did not
// hold takes that name at once, to be removed again if the run fails, and a
// page that replaces one takes a staged name, to be swapped in by
// commitPages. Those calls are for the page writers' threads, which must not
// take the cleanup signals: a handler waits until no thread is in them, and
// lets none start again, before it removes anything.
#pragma once

#include <signal.h>

#include <cstddef>
#include <string_view>

#include "platform/file.h"

namespace platform {

/// Names a file that the run removes when it ends early; `path` is copied.
void removeOnFailure(const char* path);
/// mkdtemp of `pattern`, held with an advisory lock (tryLockFolder) until it
/// is forgotten or the process ends, so that a folder whose lock is free
/// belongs to no live run; the directory is removed with the files in it
/// when the run ends early. Returns nullptr (errno set) when it cannot be made.
char* makeDirRemovedOnFailure(char* pattern);
/// Deletes a file named to removeOnFailure (if it is there) and forgets it. A
/// file that cannot be deleted ends the run ("Unable to delete %s. Aborting"
/// and the reason), so that a run that says it succeeded leaves none behind.
void removeRunFile(const char* path);
/// The file or directory `path` is gone or stays for good: no longer removed
/// (and a directory's lock is let go).
void forgetOnFailure(const char* path);

/// Opens a page for writing under a staged name of its own beside
/// `finalName`; the page takes its final name at commitPages. Staging the same
/// name again replaces the earlier page. Closed (errno set) when it cannot be
/// created or when `finalName` is a directory.
File stagePage(const char* finalName);
/// Opens an index file for writing under its staged name, created or emptied;
/// it takes its final name at putInPlace. Closed (errno set) when it cannot be opened.
File stageIndexFile(const char* finalName);

/// A chart page being written by a page writer.
struct PageFile {
  int fd = -1;
  std::size_t entry = 0;
  explicit operator bool() const { return fd >= 0; }
};

/// Whether the folder already holds page `finalName` exactly as the run would
/// leave it: a plain file of its own, there before the run and not made by
/// it, with the owner, group and permissions of a new page and `bytes` for
/// content. Such a page is left as it is, and nothing is made for it. False
/// whenever that cannot be told.
bool holdsSamePage(const char* finalName, std::string_view bytes);
/// Creates the file of page `finalName`, to be written through its `fd`: an
/// unnamed file in its folder where the folder could be listed and can hold
/// one, else a staged file beside it (as stagePage). fd -1 (errno set) when it
/// cannot be created or `finalName` is a directory.
PageFile createPage(const char* finalName);
/// For a page written whole: an unnamed page takes its final name now when
/// the folder did not hold it, else a staged name. False (errno set) when it
/// cannot; the page is then given up, and the next createPage of that folder
/// makes a staged file.
bool namePage(PageFile& page);
/// Closes the page's file; false (errno set) when the close fails.
bool closePage(PageFile& page);

/// Renames the file staged for `finalName` to that name. On a failed rename
/// prints "Unable to rename %s to %s: %s" and returns false (errno set), the
/// file staying staged; false (ENOENT) too when nothing is staged for it.
bool putInPlace(const char* finalName);
/// Renames every file still staged, which has the permissions of a new file,
/// to its final name, as putInPlace does; a page that replaces a file is
/// swapped with it, and the files replaced are removed once all are in,
/// several at a time. Pages already under their names stay. Returns false at
/// the first that fails, the files moved before it put back (the files
/// replaced take their names back, new pages go) and the rest staying staged.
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
