#include "platform/run_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/fatal.h"
#include "platform/file_names.h"
#include "platform/folder_lock.h"

namespace platform {
namespace {

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

struct Temporary {
  std::string path;
  bool isDirectory = false;
  int lock = -1;  // a directory held open for its lock
};

struct StagedFile {
  std::string path;  // the staged name
  std::string finalName;
  bool live = true;  // neither put in place nor replaced
};

// The signal handler reads these lists; they change only while the cleanup
// signals are held, so the handler never sees them half changed.
struct RunFilesState {
  std::vector<Temporary> temporaries;
  std::vector<StagedFile> staged;
  /// The live entry of `staged` of each final name.
  std::unordered_map<std::string, std::size_t> stagedByName;
  /// Folders (with the prefix) swept so far, and whether they could be listed.
  std::unordered_map<std::string, bool> sweptFolders;
  /// Entries of the swept folders that may be folders themselves (or links to
  /// them), by the path a page of theirs would be given: only these need a look
  /// before a page of that name is staged.
  std::unordered_set<std::string> mayBeFolders;
  /// Makes the unique part of staged page names; 0 until the first is made.
  std::uint64_t nameCounter = 0;
};

RunFilesState theRunFiles;
RunFilesState& state() { return theRunFiles; }

// Holds SIGINT, SIGTERM and SIGHUP back for its lifetime.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signalNumber : kCleanupSignals) sigaddset(&held, signalNumber);
    sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// The layout the kernel gives getdents64 entries in.
struct DirectoryEntry64 {
  std::uint64_t inode;
  std::int64_t offset;
  unsigned short length;
  unsigned char type;
  char name[1];
};

bool isDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Removes what the directory holds (files only: the sort makes no
// subdirectories), then the directory. Only system calls, for the signal
// handler; the scan starts again after every pass that removed something,
// since removing while reading may hide entries.
void removeDirectory(const char* path) {
  int dir = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    alignas(8) char buffer[4096];
    bool removed = true;
    for (int pass = 0; removed && pass < 64; ++pass) {
      removed = false;
      ::lseek(dir, 0, SEEK_SET);
      long got;
      while ((got = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer)) > 0) {
        for (long at = 0; at < got;) {
          const auto* entry = reinterpret_cast<const DirectoryEntry64*>(buffer + at);
          if (!isDotOrDotDot(entry->name) && ::unlinkat(dir, entry->name, 0) == 0) removed = true;
          at += entry->length;
        }
      }
    }
    ::close(dir);
  }
  ::rmdir(path);
}

// A run killed outright (SIGKILL, a crash) leaves its staged pages behind;
// the folder lock makes sure that no live run owns such pages, so the next
// run that stages pages of the same prefix in that folder removes them.
// Returns whether the folder could be listed.
bool sweepStagedPages(const char* finalName) {
  std::string path(finalName);
  std::size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string stem(pageStem(base));
  auto [swept, isNew] = state().sweptFolders.try_emplace(folder + "\n" + stem, false);
  if (!isNew) return swept->second;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) {
      // A listing cut short says nothing of the names it did not reach.
      swept->second = errno == 0;
      break;
    }
    if (isStagedPageName(entry->d_name, stem)) {
      ::unlinkat(::dirfd(dir), entry->d_name, 0);
    } else if (entry->d_type == DT_DIR || entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      if (std::strncmp(entry->d_name, stem.c_str(), stem.size()) == 0) {
        state().mayBeFolders.insert((slash == std::string::npos ? "" : folder) + entry->d_name);
      }
    }
  }
  ::closedir(dir);
  return swept->second;
}

// A staged name of page `finalName` with six characters of its own.
std::string freshStagedPageName(const char* finalName) {
  static const char kLetters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::uint64_t& counter = state().nameCounter;
  if (counter == 0) counter = static_cast<std::uint64_t>(::getpid()) * 7919u;
  std::uint64_t number = ++counter * 0x9E3779B97F4A7C15u;
  char unique[6];
  for (char& c : unique) {
    c = kLetters[number % 62];
    number /= 62;
  }
  return stagedPageName(finalName, std::string_view(unique, sizeof unique));
}

// Creates the staged name of page `finalName` as a new file (0666 less the
// umask, as the page will keep). Returns the descriptor, -1 with errno set
// on failure.
int createStagedPage(const char* finalName, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = freshStagedPageName(finalName);
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

extern "C" void discardAndResignal(int signalNumber) {
  discardRunFiles(false);
  ::signal(signalNumber, SIG_DFL);
  sigset_t own;
  sigemptyset(&own);
  sigaddset(&own, signalNumber);
  sigprocmask(SIG_UNBLOCK, &own, nullptr);
  ::raise(signalNumber);
}

}  // namespace

void removeOnFailure(const char* path) {
  SignalsHeld held;
  state().temporaries.push_back(Temporary{path, false});
}

namespace {

// Whether the directory open as `fd` has been removed: a run that sweeps
// abandoned folders may have taken it between its creation and its lock.
// False with errno set when that cannot be told.
bool removedSince(int fd, bool& removed) {
  struct stat status;
  if (::fstat(fd, &status) != 0) return false;
  removed = status.st_nlink == 0;
  return true;
}

}  // namespace

char* makeDirRemovedOnFailure(char* pattern) {
  const std::string unfilled(pattern);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::memcpy(pattern, unfilled.c_str(), unfilled.size() + 1);
    // Room on the list first: memory that runs out ends the run, which must
    // then know of the directory.
    Temporary entry{unfilled, true, -1};
    state().temporaries.reserve(state().temporaries.size() + 1);
    int fd = -1;
    {
      SignalsHeld held;  // from its creation the directory is on the list
      if (!::mkdtemp(pattern)) return nullptr;
      fd = ::open(pattern, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0 && errno == ENOENT) continue;  // swept already
      if (fd < 0) {
        int error = errno;
        ::rmdir(pattern);
        errno = error;
        return nullptr;
      }
      entry.path.assign(pattern);  // as long as the pattern: no new memory
      entry.lock = fd;
      state().temporaries.push_back(std::move(entry));
    }
    FolderLock lock = tryLockFolder(fd);
    bool removed = false;
    if (lock == FolderLock::kTaken && !removedSince(fd, removed)) return nullptr;
    if (lock == FolderLock::kUnsupported || (lock == FolderLock::kTaken && !removed)) return pattern;
    // Taken by a sweeping run, which removes it: it is not ours to remove.
    SignalsHeld held;
    state().temporaries.pop_back();
    ::close(fd);
  }
  errno = EEXIST;
  return nullptr;
}

void removeRunFile(const char* path) {
  if (removeFile(path) != 0 && errno != ENOENT) fatalBecause(errno, stderr, "Unable to delete %s. Aborting\n", path);
  forgetOnFailure(path);
}

void forgetOnFailure(const char* path) {
  SignalsHeld held;
  std::vector<Temporary>& list = state().temporaries;
  for (std::size_t i = list.size(); i-- > 0;) {
    if (list[i].path == path) {
      if (list[i].lock >= 0) ::close(list[i].lock);
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

namespace {

// What a staged name adds to the final one, at most: '.', six characters, ".$$$".
constexpr std::size_t kStagedNameTail = 1 + 6 + 4;

// Creates the staged file of `finalName` through `create` and lists it, in
// place of any file staged for that name before. The lists get their room
// first: memory that runs out ends the run, which must then know of the file.
File stage(const char* finalName, int (*create)(const char* finalName, std::string& name)) {
  RunFilesState& s = state();
  StagedFile file{std::string(), finalName, true};
  file.path.reserve(file.finalName.size() + kStagedNameTail);
  s.staged.reserve(s.staged.size() + 1);
  auto [earlier, isNew] = s.stagedByName.try_emplace(finalName, s.staged.size());
  std::string name;
  SignalsHeld held;  // from its creation the file is on the list
  int fd = create(finalName, name);
  if (fd < 0) {
    if (isNew) s.stagedByName.erase(earlier);
    return File();
  }
  file.path.assign(name);  // within the room reserved
  if (!isNew) {
    StagedFile& replaced = s.staged[earlier->second];
    if (replaced.path != file.path) ::unlink(replaced.path.c_str());
    replaced.live = false;
    earlier->second = s.staged.size();
  }
  s.staged.push_back(std::move(file));
  return File::adoptWriter(fd);
}

// A page put in place by commitPages, and what it replaced.
struct Committed {
  StagedFile* file;
  std::string former;  // a second name of the page replaced; empty when there is none
  bool replaced;       // a page (or something else) was there before
};

// Keeps the file at the page's final name, if any, under the staged name
// `page.former` (made before): a hard link, so that the name never stands empty.
void keepFormer(Committed& page) {
  const char* finalName = page.file->finalName.c_str();
  bool linked = ::link(finalName, page.former.c_str()) == 0;
  for (int attempt = 0; !linked && errno == EEXIST && attempt < 100; ++attempt) {
    page.former = freshStagedPageName(finalName);  // taken meanwhile: seldom
    linked = ::link(finalName, page.former.c_str()) == 0;
  }
  // Without hard links here a replaced page cannot be put back.
  page.replaced = linked || errno != ENOENT;
  if (!linked) page.former.clear();
}

// Undoes the renames of the first `count` pages of `done`, the last first:
// the former pages take their names back, and pages that replaced nothing go.
void putBack(const std::vector<Committed>& done, std::size_t count) {
  for (auto it = done.rend() - static_cast<std::ptrdiff_t>(count); it != done.rend(); ++it) {
    const char* finalName = it->file->finalName.c_str();
    if (!it->former.empty()) {
      ::rename(it->former.c_str(), finalName);
    } else if (!it->replaced) {
      ::unlink(finalName);
    }
  }
}

// Renames a live staged file to its final name; prints why it could not.
bool moveIntoPlace(StagedFile& file) {
  if (std::rename(file.path.c_str(), file.finalName.c_str()) != 0) {
    int error = errno;
    printError("Unable to rename %s to %s: %s\n", file.path.c_str(), file.finalName.c_str(), errorText(error));
    errno = error;
    return false;
  }
  file.live = false;
  return true;
}

}  // namespace

File stagePage(const char* finalName) {
  bool listed = sweepStagedPages(finalName);
  // A page whose name is a folder fails here, as opening it would.
  struct stat status;
  if ((!listed || state().mayBeFolders.count(finalName)) && ::stat(finalName, &status) == 0 && S_ISDIR(status.st_mode)) {
    errno = EISDIR;
    return File();
  }
  return stage(finalName, createStagedPage);
}

File stageIndexFile(const char* finalName) {
  return stage(finalName, [](const char* name, std::string& staged) {
    staged = stagedIndexName(name);
    return ::open(staged.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  });
}

bool putInPlace(const char* finalName) {
  RunFilesState& s = state();
  SignalsHeld held;
  auto found = s.stagedByName.find(finalName);
  if (found == s.stagedByName.end()) {
    errno = ENOENT;
    return false;
  }
  if (!moveIntoPlace(s.staged[found->second])) return false;
  s.stagedByName.erase(found);
  return true;
}

bool commitPages() {
  RunFilesState& s = state();
  // All the memory first: running out of it then ends the run before any
  // page has moved.
  std::vector<Committed> done;
  done.reserve(s.staged.size());
  for (StagedFile& file : s.staged) {
    if (!file.live) continue;
    done.push_back(Committed{&file, freshStagedPageName(file.finalName.c_str()), false});
  }
  SignalsHeld held;  // all pages or none, as far as a signal can tell
  for (std::size_t i = 0; i < done.size(); ++i) {
    keepFormer(done[i]);
    if (!moveIntoPlace(*done[i].file)) {
      int error = errno;
      if (!done[i].former.empty()) ::unlink(done[i].former.c_str());
      putBack(done, i);
      errno = error;
      return false;
    }
  }
  // The new pages are in place: a former one that stays is swept by the next run.
  for (const Committed& page : done) {
    if (!page.former.empty() && ::unlink(page.former.c_str()) != 0) {
      int error = errno;
      printError("Unable to delete %s\n", page.former.c_str());
      printReason(stderr, error);
    }
  }
  s.staged.clear();
  s.stagedByName.clear();
  return true;
}

void discardRunFiles(bool clearList) {
  RunFilesState& s = state();
  for (const StagedFile& file : s.staged) {
    if (file.live) ::unlink(file.path.c_str());
  }
  for (const Temporary& temporary : s.temporaries) {
    if (temporary.isDirectory) {
      removeDirectory(temporary.path.c_str());
    } else {
      ::unlink(temporary.path.c_str());
    }
  }
  if (clearList) resetRunFiles();
}

void discardOnSignals() {
  for (int signalNumber : kCleanupSignals) {
    struct sigaction previous;
    if (sigaction(signalNumber, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = discardAndResignal;
    sigemptyset(&action.sa_mask);
    for (int other : kCleanupSignals) sigaddset(&action.sa_mask, other);
    sigaction(signalNumber, &action, nullptr);
  }
}

void resetRunFiles() {
  SignalsHeld held;
  RunFilesState& s = state();
  for (const Temporary& temporary : s.temporaries) {
    if (temporary.lock >= 0) ::close(temporary.lock);
  }
  s.temporaries.clear();
  s.staged.clear();
  s.stagedByName.clear();
  s.sweptFolders.clear();
  s.mayBeFolders.clear();
  s.nameCounter = 0;
}

}  // namespace platform
