// A library preloaded into the program under test (LD_PRELOAD) that makes
// one call fail, or kills the process at one call, counting from main:
//
//   PC_FAULT_KIND    open, read, write, close, rename (renames, swaps and
//                    links), alloc, or call (any of
//                    the calls below but allocations)
//   PC_FAULT_AT      the number (from 1) of the call of that kind to hit
//   PC_FAULT_ACTION  "error" (the default): the call fails with PC_FAULT_ERRNO
//                    (default EIO; ENOMEM for alloc); "kill": SIGKILL instead;
//                    "stop": SIGSTOP, and the call goes on when continued
//   PC_FAULT_COUNTS  a file that receives, at the end, the count of each kind
//   PC_FAULT_PATHS   when set, only calls on paths that begin with it, and on
//                    the files and folders opened by such paths, are counted
//                    (allocations are counted all the same)
//
// Reads, writes and closes of the console (descriptors 0 to 2) are not
// counted under their kinds. A failing close or fclose still closes, as the
// system does. Only calls the program makes through the C library's entry
// points are seen, not those the library makes inside itself.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
}

namespace {

enum Kind { kOpen, kRead, kWrite, kClose, kRename, kAlloc, kCall, kKinds };
const char* const kKindNames[kKinds] = {"open", "read", "write", "close", "rename", "alloc", "call"};

struct ShimState {
  bool counting = false;  // from main on
  bool busy = false;      // inside the shim's own work
  int target = -1;
  long at = 0;
  bool kill = false;
  bool stop = false;
  int error = EIO;
  // The program's threads call at once: the counts are atomic.
  std::atomic<long> counts[kKinds] = {};
  const char* countsFile = nullptr;
  const char* paths = nullptr;  // PC_FAULT_PATHS
  bool opened[4096] = {};       // descriptors opened by such paths
};

ShimState shim;

// The C library's own entry points, past any other library that wraps them
// (the sanitizers' runtime would want to be set up before its wrappers run).
template <class F>
F next(const char* name) {
  static void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
  void* found = libc ? dlsym(libc, name) : nullptr;
  return reinterpret_cast<F>(found ? found : dlsym(RTLD_NEXT, name));
}

using OpenFn = int (*)(const char*, int, ...);
using OpenatFn = int (*)(int, const char*, int, ...);
using ReadFn = ssize_t (*)(int, void*, size_t);
using PreadFn = ssize_t (*)(int, void*, size_t, off_t);
using WriteFn = ssize_t (*)(int, const void*, size_t);
using PwriteFn = ssize_t (*)(int, const void*, size_t, off_t);
using CloseFn = int (*)(int);
using FopenFn = FILE* (*)(const char*, const char*);
using FcloseFn = int (*)(FILE*);
using OpendirFn = DIR* (*)(const char*);
using FdopendirFn = DIR* (*)(int);
using ReaddirFn = dirent* (*)(DIR*);
using ClosedirFn = int (*)(DIR*);
using RenameFn = int (*)(const char*, const char*);
using RenameatFn = int (*)(int, const char*, int, const char*);
using Renameat2Fn = int (*)(int, const char*, int, const char*, unsigned);
using LinkFn = int (*)(const char*, const char*);
using LinkatFn = int (*)(int, const char*, int, const char*, int);
using PathFn = int (*)(const char*);
using UnlinkatFn = int (*)(int, const char*, int);
using MkdirFn = int (*)(const char*, mode_t);
using MkdtempFn = char* (*)(char*);
using StatFn = int (*)(const char*, struct stat*);
using FstatFn = int (*)(int, struct stat*);
using FstatatFn = int (*)(int, const char*, struct stat*, int);
using LseekFn = off_t (*)(int, off_t, int);
using FlockFn = int (*)(int, int);
using DupFn = int (*)(int);
using Dup2Fn = int (*)(int, int);
using MainFn = int (*)(int, char**, char**);
using StartFn = int (*)(MainFn, int, char**, void (*)(), void (*)(), void (*)(), void*);

struct Real {
  OpenFn open, open64;
  OpenatFn openat, openat64;
  ReadFn read;
  PreadFn pread, pread64;
  WriteFn write;
  PwriteFn pwrite, pwrite64;
  CloseFn close;
  FopenFn fopen, fopen64;
  FcloseFn fclose;
  OpendirFn opendir;
  FdopendirFn fdopendir;
  ReaddirFn readdir;
  ClosedirFn closedir;
  RenameFn rename;
  RenameatFn renameat;
  Renameat2Fn renameat2;
  LinkFn link;
  LinkatFn linkat;
  PathFn unlink, remove, rmdir;
  UnlinkatFn unlinkat;
  MkdirFn mkdir;
  MkdtempFn mkdtemp;
  StatFn stat, lstat;
  FstatFn fstat;
  FstatatFn fstatat;
  LseekFn lseek;
  FlockFn flock;
  DupFn dup;
  Dup2Fn dup2;
  StartFn start;
  MainFn main;
};

Real real;
bool resolved = false;

// Before main, so that no lookup happens while the program runs; also on
// the first call, should another library's set-up come before this one's.
__attribute__((constructor)) void setUp() {
  if (resolved) return;
  resolved = true;
  real.open = next<OpenFn>("open");
  real.open64 = next<OpenFn>("open64");
  real.openat = next<OpenatFn>("openat");
  real.openat64 = next<OpenatFn>("openat64");
  real.read = next<ReadFn>("read");
  real.pread = next<PreadFn>("pread");
  real.pread64 = next<PreadFn>("pread64");
  real.write = next<WriteFn>("write");
  real.pwrite = next<PwriteFn>("pwrite");
  real.pwrite64 = next<PwriteFn>("pwrite64");
  real.close = next<CloseFn>("close");
  real.fopen = next<FopenFn>("fopen");
  real.fopen64 = next<FopenFn>("fopen64");
  real.fclose = next<FcloseFn>("fclose");
  real.opendir = next<OpendirFn>("opendir");
  real.fdopendir = next<FdopendirFn>("fdopendir");
  real.readdir = next<ReaddirFn>("readdir");
  real.closedir = next<ClosedirFn>("closedir");
  real.rename = next<RenameFn>("rename");
  real.renameat = next<RenameatFn>("renameat");
  real.renameat2 = next<Renameat2Fn>("renameat2");
  real.link = next<LinkFn>("link");
  real.linkat = next<LinkatFn>("linkat");
  real.unlink = next<PathFn>("unlink");
  real.remove = next<PathFn>("remove");
  real.rmdir = next<PathFn>("rmdir");
  real.unlinkat = next<UnlinkatFn>("unlinkat");
  real.mkdir = next<MkdirFn>("mkdir");
  real.mkdtemp = next<MkdtempFn>("mkdtemp");
  real.stat = next<StatFn>("stat");
  real.lstat = next<StatFn>("lstat");
  real.fstat = next<FstatFn>("fstat");
  real.fstatat = next<FstatatFn>("fstatat");
  real.lseek = next<LseekFn>("lseek");
  real.flock = next<FlockFn>("flock");
  real.dup = next<DupFn>("dup");
  real.dup2 = next<Dup2Fn>("dup2");
  real.start = next<StartFn>("__libc_start_main");

  const char* kind = getenv("PC_FAULT_KIND");
  for (int k = 0; kind && k < kKinds; ++k) {
    if (strcmp(kind, kKindNames[k]) == 0) shim.target = k;
  }
  if (const char* at = getenv("PC_FAULT_AT")) shim.at = atol(at);
  if (const char* action = getenv("PC_FAULT_ACTION")) {
    shim.kill = strcmp(action, "kill") == 0;
    shim.stop = strcmp(action, "stop") == 0;
  }
  shim.error = shim.target == kAlloc ? ENOMEM : EIO;
  if (const char* error = getenv("PC_FAULT_ERRNO")) shim.error = atoi(error);
  shim.countsFile = getenv("PC_FAULT_COUNTS");
  shim.paths = getenv("PC_FAULT_PATHS");
}

// Counts a call of `kind` (and of any kind, but for allocations); true when
// this is the call that is to fail. A call to kill at does not return.
bool hit(Kind kind) {
  if (!resolved) setUp();
  if (!shim.counting || shim.busy) return false;
  long count = shim.counts[kind].fetch_add(1) + 1;
  bool hitNow = shim.target == kind && count == shim.at;
  if (kind != kAlloc && kind != kCall) {
    long calls = shim.counts[kCall].fetch_add(1) + 1;
    hitNow = hitNow || (shim.target == kCall && calls == shim.at);
  }
  if (!hitNow) return false;
  if (shim.kill) syscall(SYS_kill, getpid(), SIGKILL);
  if (shim.stop) {
    syscall(SYS_kill, getpid(), SIGSTOP);
    return false;
  }
  errno = shim.error;
  return true;
}

bool inScope(const char* path) { return !shim.paths || (path && strncmp(path, shim.paths, strlen(shim.paths)) == 0); }
bool fdInScope(int fd) { return !shim.paths || (fd >= 0 && fd < 4096 && shim.opened[fd]); }

// A call on `path` (and on `fd` when it is given, for calls relative to a folder).
bool hitPath(Kind kind, const char* path, int fd = -1) {
  bool relative = fd >= 0 && fd != AT_FDCWD && path && path[0] != '/';
  return (relative ? fdInScope(fd) : inScope(path)) && hit(kind);
}
// A call on the open `fd`; the console's count as calls only.
bool hitFd(Kind kind, int fd) { return fdInScope(fd) && hit(fd > 2 ? kind : kCall); }

// Notes what an open by `path` gave.
int opened(int fd, const char* path, int dir = -1) {
  if (fd >= 0 && fd < 4096) {
    bool relative = dir >= 0 && dir != AT_FDCWD && path[0] != '/';
    shim.opened[fd] = relative ? fdInScope(dir) && shim.paths : inScope(path) && shim.paths;
  }
  return fd;
}
void closed(int fd) {
  if (fd >= 0 && fd < 4096) shim.opened[fd] = false;
}

// The counts, written when the program has ended.
__attribute__((destructor)) void writeCounts() {
  if (!shim.countsFile || !real.open) return;
  shim.busy = true;
  int fd = real.open(shim.countsFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  char line[64];
  for (int k = 0; k < kKinds; ++k) {
    int length = snprintf(line, sizeof line, "%s %ld\n", kKindNames[k], shim.counts[k].load());
    if (length > 0) real.write(fd, line, static_cast<size_t>(length));
  }
  real.close(fd);
}

int countedMain(int argc, char** argv, char** env) {
  shim.counting = true;
  return real.main(argc, argv, env);
}

mode_t modeOf(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" {

int __libc_start_main(MainFn main, int argc, char** argv, void (*init)(), void (*fini)(), void (*rtldFini)(),
                      void* stackEnd) {
  if (!resolved) setUp();
  real.main = main;
  return real.start(countedMain, argc, argv, init, fini, rtldFini, stackEnd);
}

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = modeOf(flags, args);
  va_end(args);
  if (hitPath(kOpen, path)) return -1;
  return opened(real.open(path, flags, mode), path);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = modeOf(flags, args);
  va_end(args);
  if (hitPath(kOpen, path)) return -1;
  return opened(real.open64(path, flags, mode), path);
}

int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = modeOf(flags, args);
  va_end(args);
  if (hitPath(kOpen, path, dir)) return -1;
  return opened(real.openat(dir, path, flags, mode), path, dir);
}

int openat64(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = modeOf(flags, args);
  va_end(args);
  if (hitPath(kOpen, path, dir)) return -1;
  return opened(real.openat64(dir, path, flags, mode), path, dir);
}

FILE* fopen(const char* path, const char* mode) {
  if (hitPath(kOpen, path)) return nullptr;
  FILE* stream = real.fopen(path, mode);
  if (stream) opened(fileno(stream), path);
  return stream;
}
FILE* fopen64(const char* path, const char* mode) {
  if (hitPath(kOpen, path)) return nullptr;
  FILE* stream = real.fopen64(path, mode);
  if (stream) opened(fileno(stream), path);
  return stream;
}
DIR* opendir(const char* path) {
  if (hitPath(kOpen, path)) return nullptr;
  DIR* dir = real.opendir(path);
  if (dir) opened(dirfd(dir), path);
  return dir;
}
DIR* fdopendir(int fd) { return hitFd(kOpen, fd) ? nullptr : real.fdopendir(fd); }

ssize_t read(int fd, void* data, size_t size) { return hitFd(kRead, fd) ? -1 : real.read(fd, data, size); }
ssize_t pread(int fd, void* data, size_t size, off_t at) {
  return hitFd(kRead, fd) ? -1 : real.pread(fd, data, size, at);
}
ssize_t pread64(int fd, void* data, size_t size, off_t at) {
  return hitFd(kRead, fd) ? -1 : real.pread64(fd, data, size, at);
}
dirent* readdir(DIR* dir) { return hitFd(kRead, dirfd(dir)) ? nullptr : real.readdir(dir); }

ssize_t write(int fd, const void* data, size_t size) { return hitFd(kWrite, fd) ? -1 : real.write(fd, data, size); }
ssize_t pwrite(int fd, const void* data, size_t size, off_t at) {
  return hitFd(kWrite, fd) ? -1 : real.pwrite(fd, data, size, at);
}
ssize_t pwrite64(int fd, const void* data, size_t size, off_t at) {
  return hitFd(kWrite, fd) ? -1 : real.pwrite64(fd, data, size, at);
}

int close(int fd) {
  bool fail = hitFd(kClose, fd);
  closed(fd);
  int result = real.close(fd);
  if (!fail) return result;
  errno = shim.error;
  return -1;
}
int fclose(FILE* stream) {
  int fd = fileno(stream);
  bool fail = hitFd(kClose, fd);
  closed(fd);
  int result = real.fclose(stream);
  if (!fail) return result;
  errno = shim.error;
  return EOF;
}
int closedir(DIR* dir) {
  int fd = dirfd(dir);
  bool fail = hitFd(kClose, fd);
  closed(fd);
  int result = real.closedir(dir);
  if (!fail) return result;
  errno = shim.error;
  return -1;
}

int rename(const char* from, const char* to) {
  return (inScope(from) || inScope(to)) && hit(kRename) ? -1 : real.rename(from, to);
}
int renameat(int fromDir, const char* from, int toDir, const char* to) {
  return hitPath(kRename, from, fromDir) ? -1 : real.renameat(fromDir, from, toDir, to);
}
// Swaps and links put files under names as renames do: they count as renames.
int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  return hitPath(kRename, from, fromDir) ? -1 : real.renameat2(fromDir, from, toDir, to, flags);
}
int link(const char* from, const char* to) {
  return (inScope(from) || inScope(to)) && hit(kRename) ? -1 : real.link(from, to);
}
int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  return hitPath(kRename, to, toDir) ? -1 : real.linkat(fromDir, from, toDir, to, flags);
}

// Calls only.
int unlink(const char* path) { return hitPath(kCall, path) ? -1 : real.unlink(path); }
int remove(const char* path) { return hitPath(kCall, path) ? -1 : real.remove(path); }
int rmdir(const char* path) { return hitPath(kCall, path) ? -1 : real.rmdir(path); }
int unlinkat(int dir, const char* path, int flags) {
  return hitPath(kCall, path, dir) ? -1 : real.unlinkat(dir, path, flags);
}
int mkdir(const char* path, mode_t mode) { return hitPath(kCall, path) ? -1 : real.mkdir(path, mode); }
char* mkdtemp(char* pattern) { return hitPath(kCall, pattern) ? nullptr : real.mkdtemp(pattern); }
int stat(const char* path, struct stat* status) { return hitPath(kCall, path) ? -1 : real.stat(path, status); }
int lstat(const char* path, struct stat* status) { return hitPath(kCall, path) ? -1 : real.lstat(path, status); }
int fstat(int fd, struct stat* status) { return hitFd(kCall, fd) ? -1 : real.fstat(fd, status); }
int fstatat(int dir, const char* path, struct stat* status, int flags) {
  return hitPath(kCall, path, dir) ? -1 : real.fstatat(dir, path, status, flags);
}
off_t lseek(int fd, off_t offset, int whence) { return hitFd(kCall, fd) ? -1 : real.lseek(fd, offset, whence); }
int flock(int fd, int operation) { return hitFd(kCall, fd) ? -1 : real.flock(fd, operation); }
int dup(int fd) {
  if (hitFd(kCall, fd)) return -1;
  int copy = real.dup(fd);
  if (copy >= 0 && copy < 4096 && fd >= 0 && fd < 4096) shim.opened[copy] = shim.opened[fd];
  return copy;
}
int dup2(int fd, int to) { return hitFd(kCall, fd) ? -1 : real.dup2(fd, to); }

// Beside the sanitizers, whose allocator takes the place of the C library's,
// allocations are left alone.
#ifndef PC_SHIM_WITHOUT_ALLOCATIONS
void* malloc(size_t size) { return hit(kAlloc) ? nullptr : __libc_malloc(size); }
void* calloc(size_t count, size_t size) { return hit(kAlloc) ? nullptr : __libc_calloc(count, size); }
void* realloc(void* block, size_t size) { return hit(kAlloc) ? nullptr : __libc_realloc(block, size); }
#endif

}  // extern "C"
