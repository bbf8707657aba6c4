// The files a run must not leave behind when it ends early, and the files it
// writes under staged names (platform/file_names.h) until they are whole: the
// pages until the run has succeeded, the index files until all three are
// written. A fatal end (exitProgram) and the signals SIGINT, SIGTERM and
// SIGHUP remove them all, so that a failed or interrupted run leaves the
// pages and index files of the last good run and no temporary file.
#pragma once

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

/// Renames the file staged for `finalName` to that name. On a failed rename
/// prints "Unable to rename %s to %s: %s" and returns false (errno set), the
/// file staying staged; false (ENOENT) too when nothing is staged for it.
bool putInPlace(const char* finalName);
/// Renames every file still staged, which has the permissions of a new file,
/// to its final name, as putInPlace does; the file each replaces stays under
/// a staged name of its own (a hard link) until all are in. Returns false at
/// the first that fails, the files renamed before it put back (the former
/// ones renamed back, new ones removed) and the rest staying staged.
bool commitPages();

/// Removes every file, directory and staged file named above. Safe in a
/// signal handler; the list is cleared only when `clearList` is set.
void discardRunFiles(bool clearList = true);

/// From now on SIGINT, SIGTERM and SIGHUP discard the run's files and end the
/// process by the same signal. A signal the run was started ignoring stays ignored.
void discardOnSignals();

/// Forgets everything, removing nothing (tests).
void resetRunFiles();

}  // namespace platform
