// The files a run must not leave behind when it ends early, and the pages it
// writes under temporary names until it has succeeded. A fatal end
// (exitProgram) and the signals SIGINT, SIGTERM and SIGHUP remove them all, so
// that a failed or interrupted run leaves the pages of the last good run and
// no temporary file.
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
/// file that cannot be deleted ends the run ("Unable to delete %s. Aborting" and the reason),
/// so that a run that says it succeeded leaves none behind.
void removeRunFile(const char* path);
/// The file or directory `path` is gone or stays for good: no longer removed
/// (and a directory's lock is let go).
void forgetOnFailure(const char* path);

/// Opens a page for writing under a temporary name beside `finalName`; the
/// page takes its final name at commitPages. Staging the same name again
/// replaces the earlier page. Closed (errno set) when it cannot be created or
/// when `finalName` is a directory.
File stagePage(const char* finalName);
/// Renames every staged page, which has the permissions of a new file, to its
/// final name. On a failed rename prints "Unable to rename %s to %s: %s" and
/// returns false; the pages not yet renamed stay staged.
bool commitPages();

/// Removes every file, directory and staged page named above. Safe in a
/// signal handler; the list is cleared only when `clearList` is set.
void discardRunFiles(bool clearList = true);

/// From now on SIGINT, SIGTERM and SIGHUP discard the run's files and end the
/// process by the same signal. A signal the run was started ignoring stays ignored.
void discardOnSignals();

/// Forgets everything, removing nothing (tests).
void resetRunFiles();

}  // namespace platform
