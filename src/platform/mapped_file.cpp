#include "platform/mapped_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "platform/fatal.h"

namespace platform {
namespace {

constexpr int kSlots = 8;

// What the SIGBUS handler needs of a mapping.
struct Mapping {
  std::atomic<char*> base{nullptr};
  std::size_t length = 0;  // whole pages
  // For the message of a failed read, outside the handler.
  const char* name = nullptr;
  std::FILE* stream = stderr;
  const char* format = nullptr;
};

constexpr const char* kUnreadable = "Unable to read %s. Aborting\n";

struct MappedFilesState {
  Mapping mappings[kSlots];
  std::atomic<bool> failed{false};
  std::atomic<int> failedSlot{-1};
  std::thread::id mapper;
  bool handlerInstalled = false;
  std::size_t pageSize = 4096;
  struct sigaction previous {};
};

MappedFilesState theMappedFiles;
MappedFilesState& state() { return theMappedFiles; }

// A touch of a mapped file that could not be read: zeros take the place of
// the rest of the mapping from the page that failed, and the failure waits
// for checkMappedReads. Any other SIGBUS is the program's own.
extern "C" void onBusError(int signalNumber, siginfo_t* info, void* context) {
  MappedFilesState& s = state();
  auto* at = static_cast<char*>(info->si_addr);
  for (Mapping& mapping : s.mappings) {
    char* base = mapping.base.load();
    if (!base || at < base || at >= base + mapping.length) continue;
    char* from = base + static_cast<std::size_t>(at - base) / s.pageSize * s.pageSize;
    void* zeros = ::mmap(from, static_cast<std::size_t>(base + mapping.length - from), PROT_READ,
                         MAP_PRIVATE | MAP_FIXED | MAP_ANONYMOUS, -1, 0);
    if (zeros == MAP_FAILED) break;
    s.failedSlot.store(static_cast<int>(&mapping - s.mappings));
    s.failed.store(true);
    return;
  }
  if ((s.previous.sa_flags & SA_SIGINFO) && s.previous.sa_sigaction) {
    s.previous.sa_sigaction(signalNumber, info, context);
    return;
  }
  if (s.previous.sa_handler != SIG_DFL && s.previous.sa_handler != SIG_IGN && s.previous.sa_handler) {
    s.previous.sa_handler(signalNumber);
    return;
  }
  // Delivered again on return, it ends the process as it would have.
  ::signal(SIGBUS, SIG_DFL);
  ::raise(SIGBUS);
}

void installHandler() {
  MappedFilesState& s = state();
  if (s.handlerInstalled) return;
  long page = ::sysconf(_SC_PAGESIZE);
  if (page > 0) s.pageSize = static_cast<std::size_t>(page);
  struct sigaction action {};
  action.sa_sigaction = onBusError;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  s.handlerInstalled = ::sigaction(SIGBUS, &action, &s.previous) == 0;
}

// The slot of a new mapping, -1 (errno set) when none is free or the handler cannot be had.
int freeSlot() {
  MappedFilesState& s = state();
  installHandler();
  if (!s.handlerInstalled) return -1;
  for (int slot = 0; slot < kSlots; ++slot) {
    if (!s.mappings[slot].base.load()) return slot;
  }
  errno = EMFILE;
  return -1;
}

// Closes `fd` of a file that cannot be mapped; false, errno kept.
bool giveUp(int fd) {
  int error = errno;
  ::close(fd);
  errno = error;
  return false;
}

}  // namespace

bool MappedFile::map(const char* name) {
  unmap();
  MappedFilesState& s = state();
  int slot = freeSlot();
  if (slot < 0) return false;
  int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status;
  if (::fstat(fd, &status) != 0) return giveUp(fd);
  if (status.st_size <= 0 || static_cast<std::uint64_t>(status.st_size) > SIZE_MAX / 2) {
    errno = EINVAL;
    return giveUp(fd);
  }
  auto length = static_cast<std::size_t>(status.st_size);
  void* data = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
  if (data == MAP_FAILED) return giveUp(fd);
  Mapping& mapping = s.mappings[slot];
  mapping.length = (length + s.pageSize - 1) / s.pageSize * s.pageSize;
  mapping.name = name;
  mapping.stream = stderr;
  mapping.format = kUnreadable;
  mapping.base.store(static_cast<char*>(data));
  s.mapper = std::this_thread::get_id();
  fd_ = fd;
  data_ = static_cast<char*>(data);
  size_ = status.st_size;
  slot_ = slot;
  return true;
}

void MappedFile::setReadFailure(std::FILE* stream, const char* format) {
  if (slot_ < 0) return;
  state().mappings[slot_].stream = stream;
  state().mappings[slot_].format = format;
}

void MappedFile::unmap() {
  if (!data_) return;
  state().mappings[slot_].base.store(nullptr);
  ::munmap(data_, static_cast<std::size_t>(size_));
  ::close(fd_);
  fd_ = -1;
  data_ = nullptr;
  size_ = 0;
  slot_ = -1;
}

void MappedFile::forgetPages() {
  if (data_) ::madvise(data_, static_cast<std::size_t>(size_), MADV_DONTNEED);
}

bool MappedFile::shrunk() const {
  struct stat status;
  return data_ && ::fstat(fd_, &status) == 0 && status.st_size < size_;
}

void checkMappedReads() {
  MappedFilesState& s = state();
  if (!s.failed.load(std::memory_order_relaxed) || std::this_thread::get_id() != s.mapper) return;
  s.failed.store(false);
  const Mapping& mapping = s.mappings[s.failedSlot.load()];
  // The kernel says nothing more of a failed touch than that it failed.
  fatalBecause(EIO, mapping.stream, mapping.format, mapping.name);
}

}  // namespace platform
