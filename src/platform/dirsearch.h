// Directory search in one directory with '*' and '?' name patterns, one entry
// at a time, in the order the directory gives them (find-first / find-next).
//
// A search pattern is a directory part (everything up to and including its last
// '/', empty for the current directory) followed by a name pattern. Names are
// matched ignoring ASCII letter case and are yielded as the file system has them.
// A wildcard in the directory part matches nothing.
#pragma once

#include <dirent.h>

#include <string>

namespace platform {

/// Kinds of entry a search asks for; regular files are always wanted.
enum SearchKinds : unsigned {
  kRegularFiles = 0x00,
  kDirectories = 0x10,
};

/// Attribute bits of an entry found.
enum EntryAttributes : unsigned {
  kAttrDirectory = 0x10,
  kAttrRegular = 0x20,
};

struct DirEntry {
  std::string name;
  unsigned attributes = 0;
  bool isDirectory() const { return (attributes & kAttrDirectory) != 0; }
  bool isRegular() const { return (attributes & kAttrRegular) != 0; }
};

/// True when `name` matches `pattern`: '*' any run of characters, '?' exactly
/// one, other characters equal ignoring ASCII case; "*.*" matches every name.
bool matchesNamePattern(const char* pattern, const char* name);

/// Position of the directory part's end in `pattern`: one past its last '/', 0 if none.
std::size_t directoryPartLength(const char* pattern);

class DirSearch {
 public:
  DirSearch() = default;
  ~DirSearch();
  DirSearch(const DirSearch&) = delete;
  DirSearch& operator=(const DirSearch&) = delete;

  /// Starts a search for `pattern` and moves to the first match of the kinds
  /// wanted; false when there is none (or the directory cannot be opened).
  /// A listing that fails part way ends the run ("Unable to read %s.
  /// Aborting" and the reason): a pattern must not lose names unseen.
  bool findFirst(const char* pattern, unsigned kinds);
  /// Moves to the next match; false when there are no more.
  bool findNext();
  /// The entry found by the last successful findFirst or findNext.
  const DirEntry& entry() const { return entry_; }

 private:
  void close();

  DIR* dir_ = nullptr;
  std::string directory_;
  std::string namePattern_;
  unsigned kinds_ = kRegularFiles;
  DirEntry entry_;
};

}  // namespace platform
