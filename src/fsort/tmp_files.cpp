// Where the sort keeps its runs and what they are called.
#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fsort/sort_internals.h"
#include "platform/fatal.h"
#include "platform/file.h"
#include "platform/filestatus.h"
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
    platform::printError("Can't access tmp directory \"%s\"\n", chosen);
    platform::printReason(stderr, error);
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
  formatName(pattern, sizeof pattern, "%sfsortXXXXXX", s.tmpDir);
  std::memcpy(s.privateDir, pattern, sizeof pattern);
  // A run that ends early takes the directory and its files with it.
  if (!platform::makeDirRemovedOnFailure(s.privateDir)) {
    int error = errno;
    s.privateDir[0] = '\0';
    reportError("create", pattern, error);
    platform::exitProgram(-1);
  }
  formatName(s.tmpPrefix, sizeof s.tmpPrefix, "%s/S", s.privateDir);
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
  formatName(out, kTmpNameSize, "%s%x.TMP", sortState().tmpPrefix, static_cast<unsigned>(number));
}

int deleteTmp(const char* name) {
  int result = platform::removeFile(name);
  if (result != 0) reportError("delete", name, errno);
  return result;
}

}  // namespace fsort
