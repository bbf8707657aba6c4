// Where the sort keeps its runs and what they are called.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fsort/sort_internals.h"
#include "platform/fatal.h"
#include "platform/file.h"
#include "platform/filestatus.h"
#include "platform/folder_lock.h"
#include "platform/run_files.h"

namespace fsort {
namespace {

constexpr const char* kDefaultTmpDir = "/tmp";
constexpr const char* kTmpVariables[] = {"TMP", "tmp", "TEMP", "temp"};

void reportError(const char* what, const char* name, int error) {
  platform::printError("Unable to %s %s\n", what, name);
  platform::printError("Error = %d  %s\n", error, platform::errorText(error));
}

// Formats a name of the sort's into `out`. The sizes leave room for every
// name made from a directory that findTmpDir accepted; a name that did not fit
// would be another file's, so it ends the run rather than being cut.
__attribute__((format(printf, 3, 4))) void formatName(char* out, std::size_t size, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  int written = std::vsnprintf(out, size, format, arguments);
  va_end(arguments);
  if (written < 0 || static_cast<std::size_t>(written) >= size) {
    platform::fatal(-1, stderr, "Temporary file name too long: %s\n", out);
  }
}

// The names the sort gives: its private directory "fsort" and six characters
// of mkdtemp's, in it the runs "S", the run's number in hexadecimal, ".TMP".
constexpr char kPrivateDirStem[] = "fsort";
constexpr std::size_t kPrivateDirStemLength = sizeof kPrivateDirStem - 1;
constexpr std::size_t kUniqueLength = 6;  // the characters mkdtemp fills in
constexpr char kRunStem = 'S';
constexpr char kRunEnd[] = ".TMP";

bool isAlphanumeric(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// A private directory's name.
bool isPrivateDirName(const char* name) {
  if (std::strncmp(name, kPrivateDirStem, kPrivateDirStemLength) != 0) return false;
  const char* unique = name + kPrivateDirStemLength;
  for (std::size_t i = 0; i < kUniqueLength; ++i) {
    if (!isAlphanumeric(unique[i])) return false;
  }
  return unique[kUniqueLength] == '\0';
}

// A run's name (its number is of one to four digits).
bool isRunName(const char* name) {
  if (name[0] != kRunStem) return false;
  std::size_t digits = 0;
  while (isLowerHex(name[1 + digits])) ++digits;
  return digits >= 1 && digits <= 4 && std::strcmp(name + 1 + digits, kRunEnd) == 0;
}

// The names in the directory open as `fd` (which stays open) when every one
// is a run held in a plain file; false for anything else.
bool holdsOnlyRuns(int fd, std::vector<std::string>& runs) {
  int listed = ::dup(fd);
  DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
  if (!dir) {
    if (listed >= 0) ::close(listed);
    return false;
  }
  bool onlyRuns = true;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) {
      onlyRuns = onlyRuns && errno == 0;
      break;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    struct stat status;
    onlyRuns = isRunName(entry->d_name) && ::fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISREG(status.st_mode);
    if (!onlyRuns) break;
    runs.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  return onlyRuns;
}

// Whether the directory open as `fd` is still there (not removed by another
// sweeping run).
bool stillThere(int fd) {
  struct stat status;
  return ::fstat(fd, &status) == 0 && status.st_nlink > 0;
}

// Removes the private directory `name` (in the temporary directory) of a
// run that no longer lives: its lock is free, it is ours, and it holds only
// runs. Every live run holds the lock on its own, so none of theirs is
// touched; whatever cannot be removed stays.
void removeIfAbandoned(const char* name) {
  SortState& s = sortState();
  char path[kPrivateDirSize];
  int written = std::snprintf(path, sizeof path, "%s%s", s.tmpDir, name);
  if (written < 0 || static_cast<std::size_t>(written) >= sizeof path) return;
  int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat status;
  std::vector<std::string> runs;
  if (::fstat(fd, &status) == 0 && status.st_uid == ::geteuid() &&
      platform::tryLockFolder(fd) == platform::FolderLock::kTaken && stillThere(fd) && holdsOnlyRuns(fd, runs)) {
    bool emptied = true;
    for (const std::string& run : runs) emptied = ::unlinkat(fd, run.c_str(), 0) == 0 && emptied;
    if (emptied) ::rmdir(path);
  }
  ::close(fd);
}

// A run killed outright leaves its private directory behind; the next sort
// in the same temporary directory takes it away.
void sweepAbandonedDirs() {
  const char* dirText = sortState().tmpDir;
  DIR* dir = ::opendir(dirText[0] != '\0' ? dirText : ".");
  if (!dir) return;
  std::vector<std::string> found;
  while (const dirent* entry = ::readdir(dir)) {
    if (isPrivateDirName(entry->d_name)) found.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  for (const std::string& name : found) removeIfAbandoned(name.c_str());
}

}  // namespace

void findTmpDir() {
  const char* chosen = kDefaultTmpDir;
  for (const char* name : kTmpVariables) {
    if (const char* value = std::getenv(name)) {
      chosen = value;
      break;
    }
  }
  char* dir = sortState().tmpDir;
  std::size_t length = std::strlen(chosen);
  bool tooLong = length + 2 > kDirTextSize;
  if (tooLong || !platform::fileStatus(chosen)) {
    int error = tooLong ? ENAMETOOLONG : errno;
    platform::printBecause(error, stderr, "Can't access tmp directory \"%s\"\n", chosen);
    platform::printError("Tmp files normally go in %s\n", kDefaultTmpDir);
    platform::printError("or as specified by TMP or TEMP environmental variables\n");
    platform::printError("Defaulting to current directory\n");
    dir[0] = '\0';
    return;
  }
  std::memcpy(dir, chosen, length + 1);
  if (length == 0 || dir[length - 1] != '/') std::strcat(dir, "/");
}

void makePrivateDir() {
  SortState& s = sortState();
  char pattern[kPrivateDirSize];
  formatName(pattern, sizeof pattern, "%s%sXXXXXX", s.tmpDir, kPrivateDirStem);
  std::memcpy(s.privateDir, pattern, sizeof pattern);
  sweepAbandonedDirs();
  // A run that ends early takes the directory and its files with it.
  if (!platform::makeDirRemovedOnFailure(s.privateDir)) {
    int error = errno;
    s.privateDir[0] = '\0';
    reportError("create", pattern, error);
    platform::exitProgram(-1);
  }
  formatName(s.tmpPrefix, sizeof s.tmpPrefix, "%s/%c", s.privateDir, kRunStem);
}

void removePrivateDir() {
  SortState& s = sortState();
  if (s.privateDir[0] == '\0') return;
  if (DIR* dir = opendir(s.privateDir)) {
    char name[kPrivateDirSize + 1 + sizeof(dirent::d_name)];
    while (const dirent* entry = readdir(dir)) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      formatName(name, sizeof name, "%s/%s", s.privateDir, entry->d_name);
      deleteTmp(name);
    }
    closedir(dir);
  }
  if (rmdir(s.privateDir) != 0) {
    reportError("delete", s.privateDir, errno);
  } else {
    platform::forgetOnFailure(s.privateDir);
  }
  s.privateDir[0] = '\0';
}

void tmpFileName(std::uint16_t number, char* out) {
  formatName(out, kTmpNameSize, "%s%x%s", sortState().tmpPrefix, static_cast<unsigned>(number), kRunEnd);
}

int deleteTmp(const char* name) {
  int result = platform::removeFile(name);
  if (result != 0) reportError("delete", name, errno);
  return result;
}

}  // namespace fsort
