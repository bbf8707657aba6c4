#include "platform/dirsearch.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/fatal.h"

namespace platform {
namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool hasWildcard(const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] == '*' || text[i] == '?') return true;
  }
  return false;
}

/// Attribute bits of `name` inside the open directory; 0 when it cannot be examined
/// or is neither a regular file nor a directory. Symbolic links count as their target.
unsigned attributesOf(DIR* dir, const char* name) {
  struct stat info;
  if (::fstatat(::dirfd(dir), name, &info, 0) != 0) return 0;
  if (S_ISDIR(info.st_mode)) return kAttrDirectory;
  if (S_ISREG(info.st_mode)) return kAttrRegular;
  return 0;
}

}  // namespace

bool matchesNamePattern(const char* pattern, const char* name) {
  if (std::strcmp(pattern, "*.*") == 0) return true;
  // Greedy scan that remembers the last '*': on a mismatch the star takes one
  // more character. Each star restart moves the name forward, so the work is
  // bounded by pattern length times name length.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name != '\0') {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern != '\0' && (*pattern == '?' || lowerAscii(*pattern) == lowerAscii(*name))) {
      ++pattern;
      ++name;
    } else if (star != nullptr) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

std::size_t directoryPartLength(const char* pattern) {
  const char* slash = std::strrchr(pattern, '/');
  return slash ? static_cast<std::size_t>(slash - pattern) + 1 : 0;
}

DirSearch::~DirSearch() { close(); }

void DirSearch::close() {
  if (dir_) ::closedir(dir_);
  dir_ = nullptr;
}

bool DirSearch::findFirst(const char* pattern, unsigned kinds) {
  close();
  std::size_t dirLength = directoryPartLength(pattern);
  if (hasWildcard(pattern, dirLength)) return false;
  directory_ = dirLength == 0 ? std::string(".") : std::string(pattern, dirLength);
  namePattern_.assign(pattern + dirLength);
  kinds_ = kinds;
  dir_ = ::opendir(directory_.c_str());
  if (!dir_) return false;
  return findNext();
}

bool DirSearch::findNext() {
  if (!dir_) return false;
  for (;;) {
    errno = 0;
    const dirent* found = ::readdir(dir_);
    if (!found) break;
    if (!matchesNamePattern(namePattern_.c_str(), found->d_name)) continue;
    unsigned attributes = attributesOf(dir_, found->d_name);
    bool wanted = (attributes & kAttrRegular) ||
                  ((attributes & kAttrDirectory) && (kinds_ & kDirectories));
    if (!wanted) continue;
    entry_.name = found->d_name;
    entry_.attributes = attributes;
    return true;
  }
  if (errno != 0) fatalReadError(directory_.c_str(), errno);
  close();
  return false;
}

}  // namespace platform
