#include "platform/run_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/fatal.h"
#include "platform/file_names.h"
#include "platform/folder_lock.h"

namespace platform {
namespace {

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The cleanup signals as a set, for masks.
sigset_t cleanupSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signalNumber : kCleanupSignals) sigaddset(&set, signalNumber);
  return set;
}

struct Temporary {
  std::string path;
  bool isDirectory = false;
  int lock = -1;  // a directory held open for its lock
};

enum class Staged : unsigned char {
  kUnnamed,  // an unnamed file being written; nothing to remove
  kStaged,   // under its staged name, waiting for the commit
  kPlaced,   // under its final name, which was free: removed if the run fails
  kSwapped,  // under its final name; the page it replaced is under the staged name
  kMoved,    // renamed to its final name; what was there is under `former`, if anything
  kDone,     // put in place, replaced or given up
};

struct StagedFile {
  std::string path;  // the staged name; empty for a file that never had one
  std::string finalName;
  Staged state = Staged::kStaged;
  bool replaces = false;  // an unnamed page that is to replace a file of its name
  std::string former;     // kMoved: a second name of the file replaced
};

// Maps by file name, looked up by a name as it comes (no copy made of it).
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};
template <class Value>
using ByName = std::unordered_map<std::string, Value, NameHash, std::equal_to<>>;

struct StagedFiles {
  std::vector<StagedFile> files;
  /// The latest entry of `files` of each final name.
  ByName<std::size_t> byName;
};

struct FolderListing {
  bool listed = false;
  bool unnamedFiles = true;  // until the folder's file system says otherwise
  /// The group a new file in the folder takes; known when `listed`.
  gid_t newFileGroup = 0;
};

// The signal handler reads the lists; the main thread changes them only
// while the cleanup signals are held, and the page writer's threads, which
// never take them, only within PageWork, which a handler waits out. Those
// threads take `pagesLock` for the pages and the folders' listings.
struct RunFilesState {
  std::vector<Temporary> temporaries;
  /// Files staged by the main thread: index files and the index page.
  StagedFiles own;
  /// Chart pages, from createPage.
  StagedFiles pages;
  /// Folders (with the prefix) swept so far.
  ByName<FolderListing> sweptFolders;
  /// Entries of the swept folders whose names begin with the prefix, by the
  /// path a page of theirs would be given, and whether each may be a folder
  /// itself (or a link to one): only these need a look before a page of
  /// that name is staged.
  ByName<bool> present;
  /// Makes the unique part of staged page names; 0 until the first is made.
  std::uint64_t nameCounter = 0;
  /// The permissions of a new page, once asked for (-2 before, -1 when they
  /// cannot be told).
  int newPageMode = -2;
  std::mutex pagesLock;
};

RunFilesState theRunFiles;
RunFilesState& state() { return theRunFiles; }

// A handler sets `discarding` and waits while threads are in page work.
std::atomic<bool> discarding{false};
std::atomic<int> pageWorkers{0};

// Brackets what a page writer's thread does to the lists and the folder:
// once a handler has begun to discard, no such work starts any more.
class PageWork {
 public:
  PageWork() {
    pageWorkers.fetch_add(1);
    if (discarding.load()) {
      pageWorkers.fetch_sub(1);
      for (;;) ::pause();  // the handler ends the process
    }
  }
  ~PageWork() { pageWorkers.fetch_sub(1); }
  PageWork(const PageWork&) = delete;
  PageWork& operator=(const PageWork&) = delete;
};

// Waits (a few seconds at most) until the page writers are out of their work.
void waitForPageWork() {
  discarding.store(true);
  struct timespec pause = {0, 1000000};
  for (int i = 0; i < 3000 && pageWorkers.load() > 0; ++i) ::nanosleep(&pause, nullptr);
}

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

// The folder part of a page's name ("site/"), empty for the current folder.
std::string_view folderPart(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

// A run killed outright (SIGKILL, a crash) leaves its staged pages behind;
// the folder lock makes sure that no live run owns such pages, so the next
// run that stages pages of the same prefix in that folder removes them. The
// listing also tells which page names the folder holds.
FolderListing& sweepStagedPages(std::string_view finalName) {
  std::string_view folderView = folderPart(finalName);
  std::string_view stem = pageStem(finalName.substr(folderView.size()));
  std::string key;
  key.reserve(folderView.size() + 1 + stem.size());
  key.append(folderView).append("\n").append(stem);
  auto [swept, isNew] = state().sweptFolders.try_emplace(std::move(key));
  if (!isNew) return swept->second;
  const std::string folder(folderView);
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return swept->second;
  struct stat folderStatus;
  if (::fstat(::dirfd(dir), &folderStatus) != 0) {
    ::closedir(dir);
    return swept->second;
  }
  swept->second.newFileGroup = (folderStatus.st_mode & S_ISGID) != 0 ? folderStatus.st_gid : ::getegid();
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) {
      // A listing cut short says nothing of the names it did not reach.
      swept->second.listed = errno == 0;
      break;
    }
    if (isStagedPageName(entry->d_name, stem)) {
      ::unlinkat(::dirfd(dir), entry->d_name, 0);
    } else if (std::strncmp(entry->d_name, stem.data(), stem.size()) == 0) {
      bool mayBeFolder = entry->d_type == DT_DIR || entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN;
      state().present[folder + entry->d_name] = mayBeFolder;
    }
  }
  ::closedir(dir);
  return swept->second;
}

// Staged names to try before giving up, each taken already.
constexpr int kStagedNameAttempts = 100;

// A staged name of `finalName` not given out before, with six characters of its own.
std::string nextStagedName(const std::string& finalName) {
  static const char kLetters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::uint64_t& counter = state().nameCounter;
  if (counter == 0) counter = static_cast<std::uint64_t>(::getpid()) * 7919u;
  std::uint64_t number = ++counter * 0x9E3779B97F4A7C15u;
  char unique[kStagedUniqueLength];
  for (char& c : unique) {
    c = kLetters[number % 62];
    number /= 62;
  }
  return stagedPageName(finalName, std::string_view(unique, sizeof unique));
}

// Creates a staged name of page `finalName` as a new file (0666 less the
// umask, as the page will keep), trying another name where one is taken.
// Returns the descriptor, -1 with errno set on failure.
int createStagedPage(const char* finalName, std::string& name) {
  const std::string page(finalName);
  for (int attempt = 0; attempt < kStagedNameAttempts; ++attempt) {
    name = nextStagedName(page);
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Whether `finalName` must not be staged because it is a folder; errno
// EISDIR then. The listing says which names need the look.
bool isFolderName(const char* finalName, const FolderListing& folder) {
  auto seen = state().present.find(finalName);
  if (folder.listed && (seen == state().present.end() || !seen->second)) return false;
  struct stat status;
  if (::stat(finalName, &status) != 0 || !S_ISDIR(status.st_mode)) return false;
  errno = EISDIR;
  return true;
}

// An entry listed in place of an earlier one of its name: a staged file goes,
// a page placed under the name stays, to be removed if the run fails.
void replaceEarlier(StagedFile& replaced, const std::string& path) {
  if (replaced.state == Staged::kStaged) {
    if (replaced.path != path) ::unlink(replaced.path.c_str());
    replaced.state = Staged::kDone;
  } else if (replaced.state == Staged::kUnnamed) {
    replaced.state = Staged::kDone;
  }
}

// Lists an unnamed file made for `finalName`; returns its entry. (Memory
// that runs out here ends the run with a file that has no name to leave.)
std::size_t list(StagedFiles& files, const char* finalName) {
  auto [earlier, isNew] = files.byName.try_emplace(finalName, files.files.size());
  if (!isNew) {
    replaceEarlier(files.files[earlier->second], std::string());
    earlier->second = files.files.size();
  }
  StagedFile& file = files.files.emplace_back();
  file.finalName = finalName;
  file.state = Staged::kUnnamed;
  return files.files.size() - 1;
}

// Makes a named file for `finalName` through `create` (which sets the
// staged name and returns the descriptor, -1 with errno set) and lists it,
// with its room made first: memory that runs out ends the run, which must
// then know of the file. Returns the descriptor and sets `entry`.
template <class Create>
int listNamed(StagedFiles& files, const char* finalName, Create create, std::size_t& entry) {
  StagedFile file;
  file.finalName = finalName;
  files.files.reserve(files.files.size() + 1);
  auto [earlier, isNew] = files.byName.try_emplace(file.finalName, files.files.size());
  int fd = create(file.path);
  if (fd < 0) {
    int error = errno;
    if (isNew) files.byName.erase(earlier);
    errno = error;
    return -1;
  }
  if (!isNew) {
    replaceEarlier(files.files[earlier->second], file.path);
    earlier->second = files.files.size();
  }
  files.files.push_back(std::move(file));
  entry = files.files.size() - 1;
  return fd;
}

// Creates the staged file of `finalName` through `create` and lists it.
File stage(const char* finalName, int (*create)(const char* finalName, std::string& name)) {
  std::size_t entry = 0;
  CleanupSignalsHeld held;  // from its creation the file is on the list
  int fd = listNamed(state().own, finalName, [&](std::string& path) { return create(finalName, path); }, entry);
  return fd < 0 ? File() : File::adoptWriter(fd);
}

// Renames a staged file to its final name; the error number of a failed rename, or 0.
int moveIntoPlace(StagedFile& file) {
  if (std::rename(file.path.c_str(), file.finalName.c_str()) != 0) return errno;
  file.state = Staged::kDone;
  return 0;
}

// Puts a staged page in place by swapping it with the file of its final
// name, so that the name never stands empty and the file replaced can be put
// back; its removal, which costs the disk much more than the swap, is left
// for later. Where nothing has the name, by a rename; where the file system
// cannot swap, by a rename after a hard link of the file replaced to
// `file.former` (named before). The error number of a failed move, or 0.
int swapIntoPlace(StagedFile& file) {
  // A folder does not give its name to a page, as a rename over it would not
  // (a name the folder's listing showed as a plain file needs no look).
  auto listed = state().present.find(file.finalName);
  struct stat status;
  if ((listed == state().present.end() || listed->second) && ::lstat(file.finalName.c_str(), &status) == 0 &&
      S_ISDIR(status.st_mode)) {
    return EISDIR;
  }
  if (::renameat2(AT_FDCWD, file.path.c_str(), AT_FDCWD, file.finalName.c_str(), RENAME_EXCHANGE) == 0) {
    file.state = Staged::kSwapped;
    return 0;
  }
  if (errno == ENOENT) {
    file.former.clear();
  } else if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
    bool linked = ::link(file.finalName.c_str(), file.former.c_str()) == 0;
    for (int attempt = 0; !linked && errno == EEXIST && attempt < kStagedNameAttempts; ++attempt) {
      file.former = nextStagedName(file.finalName);  // taken meanwhile: seldom
      linked = ::link(file.finalName.c_str(), file.former.c_str()) == 0;
    }
    if (!linked && errno != ENOENT) return errno;  // a page that could not be put back
    if (!linked) file.former.clear();
  } else {
    return errno;
  }
  if (std::rename(file.path.c_str(), file.finalName.c_str()) != 0) {
    int error = errno;
    if (!file.former.empty()) ::unlink(file.former.c_str());
    return error;
  }
  file.state = Staged::kMoved;
  return 0;
}

// Undoes the first `count` moves of `moves`, the last first: the files
// replaced take their names back (the new pages staged again, to be
// discarded), and pages that replaced nothing go.
void putBack(const std::vector<StagedFile*>& moves, std::size_t count) {
  for (std::size_t i = count; i-- > 0;) {
    StagedFile& file = *moves[i];
    if (file.state == Staged::kSwapped) {
      if (::renameat2(AT_FDCWD, file.path.c_str(), AT_FDCWD, file.finalName.c_str(), RENAME_EXCHANGE) == 0) {
        file.state = Staged::kStaged;
      }
    } else if (file.state == Staged::kMoved) {
      if (!file.former.empty()) {
        ::rename(file.former.c_str(), file.finalName.c_str());
      } else {
        ::unlink(file.finalName.c_str());
      }
      file.state = Staged::kDone;
    }
  }
}

// Where a page put in place left the file it replaced; empty for none.
const std::string& replacedName(const StagedFile& file) {
  return file.state == Staged::kSwapped ? file.path : file.former;
}

void printRenameFailure(const StagedFile& file, int error) {
  printError("Unable to rename %s to %s: %s\n", file.path.c_str(), file.finalName.c_str(), errorText(error));
  errno = error;
}

// Gives the unnamed file open as `fd` the name `name`; false (errno set) when it cannot.
bool linkUnnamed(int fd, const char* name) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, path, AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0) return true;
  // Without /proc only a privileged process can link a descriptor.
  return errno == ENOENT && ::linkat(fd, "", AT_FDCWD, name, AT_EMPTY_PATH) == 0;
}

// The removal of the pages a commit replaced is shared out among a few
// threads: freeing a file costs this disk several times what creating one
// does, and most of it is waiting.
constexpr std::size_t kFilesPerThread = 64;
constexpr std::size_t kMostThreads = 8;

// Calls `step(i)` for every i below `count`, several threads at a time when
// there are many.
template <class Step>
void forEachShared(std::size_t count, Step step) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) step(i);
  };
  std::vector<std::thread> helpers;
  std::size_t wanted = std::min(kMostThreads, count / kFilesPerThread);
  for (std::size_t t = 1; t < wanted; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads do the same
    }
  }
  work();
  for (std::thread& helper : helpers) helper.join();
}

extern "C" void discardAndResignal(int signalNumber) {
  waitForPageWork();
  discardRunFiles(false);
  ::signal(signalNumber, SIG_DFL);
  sigset_t own;
  sigemptyset(&own);
  sigaddset(&own, signalNumber);
  sigprocmask(SIG_UNBLOCK, &own, nullptr);
  ::raise(signalNumber);
}

}  // namespace

CleanupSignalsHeld::CleanupSignalsHeld() {
  sigset_t held = cleanupSignalSet();
  pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

CleanupSignalsHeld::~CleanupSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

void removeOnFailure(const char* path) {
  CleanupSignalsHeld held;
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
      CleanupSignalsHeld held;  // from its creation the directory is on the list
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
    CleanupSignalsHeld held;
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
  CleanupSignalsHeld held;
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

// The permissions a new page gets, 0666 less the umask (which only the
// process status tells without changing it); -1 when it cannot be told.
int readNewPageMode() {
  int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[4096];
  ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (got <= 0) return -1;
  text[got] = '\0';
  const char* field = std::strstr(text, "\nUmask:");
  if (!field) return -1;
  char* end = nullptr;
  long umask = std::strtol(field + 8, &end, 8);
  if (end == field + 8 || umask < 0 || umask > 0777) return -1;
  return static_cast<int>(0666 & ~umask);
}

// Whether the file open as `fd` is a page of its own holding exactly `bytes`,
// with the owner, group and permissions (`mode`) a new page would get.
bool isSamePage(int fd, std::string_view bytes, gid_t newFileGroup, int mode) {
  static const uid_t owner = ::geteuid();
  struct stat status;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1 ||
      status.st_uid != owner || status.st_gid != newFileGroup ||
      static_cast<int>(status.st_mode & 07777) != mode || static_cast<std::size_t>(status.st_size) != bytes.size()) {
    return false;
  }
  // A read shorter than asked for ends a file; one byte more than the page
  // is asked for at its end, to see that nothing follows.
  char buffer[16384];
  std::size_t at = 0;
  for (;;) {
    std::size_t wanted = std::min(sizeof buffer, bytes.size() - at + 1);
    ssize_t got = ::pread(fd, buffer, wanted, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    auto size = static_cast<std::size_t>(got);
    if (size > bytes.size() - at || std::memcmp(buffer, bytes.data() + at, size) != 0) return false;
    at += size;
    if (size == 0 || (size < wanted && at == bytes.size())) return at == bytes.size();
  }
}

}  // namespace

bool holdsSamePage(const char* finalName, std::string_view bytes) {
  gid_t newFileGroup = 0;
  int mode = -1;
  {
    PageWork work;
    RunFilesState& s = state();
    std::lock_guard lock(s.pagesLock);
    FolderListing& folder = sweepStagedPages(finalName);
    auto listed = s.present.find(finalName);
    // Only a plain file that the folder held before the run, and that no page
    // of the run has replaced.
    if (!folder.listed || listed == s.present.end() || listed->second || s.pages.byName.count(finalName) != 0) {
      return false;
    }
    newFileGroup = folder.newFileGroup;
    if (s.newPageMode == -2) s.newPageMode = readNewPageMode();
    mode = s.newPageMode;
  }
  if (mode < 0) return false;
  int fd = ::open(finalName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool same = isSamePage(fd, bytes, newFileGroup, mode);
  ::close(fd);
  return same;
}

File stagePage(const char* finalName) {
  std::lock_guard lock(state().pagesLock);
  if (isFolderName(finalName, sweepStagedPages(finalName))) return File();
  return stage(finalName, createStagedPage);
}

File stageIndexFile(const char* finalName) {
  return stage(finalName, [](const char* name, std::string& staged) {
    staged = stagedIndexName(name);
    return ::open(staged.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  });
}

// An unnamed file made in a folder costs no look at its names (and holds no
// lock on them while the file is made): pages are made so wherever the
// folder's listing is known, and only named when written whole.
PageFile createPage(const char* finalName) {
  PageWork work;
  RunFilesState& s = state();
  std::unique_lock lock(s.pagesLock);
  FolderListing& folder = sweepStagedPages(finalName);
  if (isFolderName(finalName, folder)) return PageFile{};
  if (folder.listed && folder.unnamedFiles) {
    bool replaces = s.present.count(finalName) != 0 || s.pages.byName.count(finalName) != 0;
    std::string inFolder(folderPart(finalName));
    lock.unlock();
    int fd = ::open(inFolder.empty() ? "." : inFolder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    int error = errno;
    lock.lock();
    if (fd >= 0) {
      std::size_t entry = list(s.pages, finalName);
      s.pages.files[entry].replaces = replaces;
      return PageFile{fd, entry};
    }
    errno = error;
    // The file system has no unnamed files: pages there are staged.
    if (error != EOPNOTSUPP && error != EISDIR && error != EINVAL) return PageFile{};
    folder.unnamedFiles = false;
  }
  std::size_t entry = 0;
  int fd = listNamed(s.pages, finalName, [finalName](std::string& path) { return createStagedPage(finalName, path); },
                     entry);
  return fd < 0 ? PageFile{} : PageFile{fd, entry};
}

// The links are made without the lock: other pages are made meanwhile.
bool namePage(PageFile& page) {
  PageWork work;
  RunFilesState& s = state();
  std::unique_lock lock(s.pagesLock);
  if (s.pages.files[page.entry].state != Staged::kUnnamed) return true;
  std::string finalName = s.pages.files[page.entry].finalName;
  bool replaces = s.pages.files[page.entry].replaces;
  lock.unlock();
  int error = EEXIST;
  if (!replaces) {
    if (linkUnnamed(page.fd, finalName.c_str())) {
      lock.lock();
      s.pages.files[page.entry].state = Staged::kPlaced;
      return true;
    }
    error = errno;
  }
  // A page that replaces one (or whose name came after the listing) waits
  // for the commit beside it.
  for (int attempt = 0; error == EEXIST && attempt < kStagedNameAttempts; ++attempt) {
    lock.lock();
    std::string staged = nextStagedName(finalName);
    lock.unlock();
    if (linkUnnamed(page.fd, staged.c_str())) {
      lock.lock();
      StagedFile& file = s.pages.files[page.entry];
      file.path = std::move(staged);
      file.state = Staged::kStaged;
      return true;
    }
    error = errno;
  }
  lock.lock();
  s.pages.files[page.entry].state = Staged::kDone;
  sweepStagedPages(finalName).unnamedFiles = false;
  errno = error;
  return false;
}

bool closePage(PageFile& page) {
  int fd = page.fd;
  page.fd = -1;
  return fd < 0 || ::close(fd) == 0;
}

bool putInPlace(const char* finalName) {
  StagedFiles& own = state().own;
  CleanupSignalsHeld held;
  auto found = own.byName.find(finalName);
  if (found == own.byName.end() || own.files[found->second].state != Staged::kStaged) {
    errno = ENOENT;
    return false;
  }
  StagedFile& file = own.files[found->second];
  if (int error = moveIntoPlace(file)) {
    printRenameFailure(file, error);
    return false;
  }
  own.byName.erase(found);
  return true;
}

bool commitPages() {
  RunFilesState& s = state();
  // All the memory first: running out of it then ends the run before any
  // page has moved.
  std::vector<StagedFile*> moves;
  for (StagedFiles* files : {&s.pages, &s.own}) {
    for (StagedFile& file : files->files) {
      if (file.state != Staged::kStaged) continue;
      moves.push_back(&file);
      file.former = nextStagedName(file.finalName);
    }
  }
  std::vector<int> removalErrors(moves.size(), 0);
  CleanupSignalsHeld held;  // all pages or none, as far as a signal can tell
  // One at a time: each holds the folder.
  for (std::size_t i = 0; i < moves.size(); ++i) {
    if (int error = swapIntoPlace(*moves[i])) {
      printRenameFailure(*moves[i], error);
      putBack(moves, i);
      errno = error;
      return false;
    }
  }
  // The new pages are in place (those of names that were free, since they
  // were written); the files replaced go. One that stays is swept by the next run.
  forEachShared(moves.size(), [&](std::size_t i) {
    const std::string& replaced = replacedName(*moves[i]);
    if (!replaced.empty() && ::unlink(replaced.c_str()) != 0) removalErrors[i] = errno;
  });
  for (std::size_t i = 0; i < moves.size(); ++i) {
    if (removalErrors[i] != 0) {
      printBecause(removalErrors[i], stderr, "Unable to delete %s\n", replacedName(*moves[i]).c_str());
    }
  }
  for (StagedFiles* files : {&s.pages, &s.own}) {
    files->files.clear();
    files->byName.clear();
  }
  return true;
}

void discardRunFiles(bool clearList) {
  RunFilesState& s = state();
  for (const StagedFiles* files : {&s.pages, &s.own}) {
    for (const StagedFile& file : files->files) {
      // (A page swapped in that could not be put back keeps the one it
      // replaced under its staged name.)
      if (file.state == Staged::kStaged) ::unlink(file.path.c_str());
      if (file.state == Staged::kPlaced) ::unlink(file.finalName.c_str());
    }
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
    action.sa_mask = cleanupSignalSet();
    sigaction(signalNumber, &action, nullptr);
  }
}

void resetRunFiles() {
  CleanupSignalsHeld held;
  RunFilesState& s = state();
  for (const Temporary& temporary : s.temporaries) {
    if (temporary.lock >= 0) ::close(temporary.lock);
  }
  s.temporaries.clear();
  for (StagedFiles* files : {&s.pages, &s.own}) {
    files->files.clear();
    files->byName.clear();
  }
  s.sweptFolders.clear();
  s.present.clear();
  s.nameCounter = 0;
  s.newPageMode = -2;
  discarding.store(false);
}

}  // namespace platform
