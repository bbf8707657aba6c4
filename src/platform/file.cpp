/*
 * Moves bytes between callers and a descriptor through one buffer per file, used either for
 * reading or for writing. Reads consume [cursor_, end_) and refill it when empty; writes append at
 * end_ and go out when room runs short, before positioned access and at close. endPos_ ties the
 * buffer to a file offset, so reads, flushes and seeks must move it together with the descriptor.
 * Files open for writing also sit in a global list, which flushAll walks at exit. The first
 * failure is kept in error_ until close reports it.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/line_rule.h"

namespace platform {
namespace {

enum class Direction { kNone, kRead, kWrite };

// The whole mode string must match, so "r+" or "a" gives kNone, which open turns into EINVAL.
Direction directionOf(const char* mode) {
  if (std::strcmp(mode, "r") == 0 || std::strcmp(mode, "rb") == 0) return Direction::kRead;
  if (std::strcmp(mode, "w") == 0 || std::strcmp(mode, "wb") == 0) return Direction::kWrite;
  return Direction::kNone;
}

// Reads until `size` bytes are in, the file ends or a read fails.
std::size_t readFully(int fd, char* data, std::size_t size, int& error, bool& atEnd) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t got = ::read(fd, data + done, size - done);
    if (got > 0) {
      done += static_cast<std::size_t>(got);
    } else if (got == 0) {
      atEnd = true;
      break;
    } else if (errno != EINTR) {
      if (!error) error = errno ? errno : EIO;
      break;
    }
  }
  return done;
}

// The open files with a write buffer.
File* firstWriter = nullptr;

void flushAllAtExit() { File::flushAll(); }

void flushAllAtExitOnce() {
  static bool registered = false;
  // The flag is set only when atexit accepts the handler, so a refused registration is tried again
  // with the next writer.
  if (!registered) registered = std::atexit(flushAllAtExit) == 0;
}

}  // namespace

File::~File() { releaseAll(); }

void File::releaseAll() {
  if (fd_ >= 0) {
    // The flush needs both the descriptor and the buffer, so it precedes the close and the free. A
    // failure here is lost when error_ is reset below; a caller that must know calls close()
    // first.
    if (writing_) flushWrites();
    ::close(fd_);
  }
  unlink();
  std::free(buffer_);
  fd_ = -1;
  writing_ = false;
  buffer_ = cursor_ = end_ = nullptr;
  readCapacity_ = kReadBufferSize;
  endPos_ = 0;
  seekable_ = -1;
  atEnd_ = false;
  error_ = 0;
}

void File::link() {
  previousWriter_ = nullptr;
  nextWriter_ = firstWriter;
  if (firstWriter) firstWriter->previousWriter_ = this;
  firstWriter = this;
}

// Also works for a file that is not in the list: both its links are null and firstWriter is
// another file, so nothing changes.
void File::unlink() {
  if (previousWriter_) {
    previousWriter_->nextWriter_ = nextWriter_;
  } else if (firstWriter == this) {
    firstWriter = nextWriter_;
  }
  if (nextWriter_) nextWriter_->previousWriter_ = previousWriter_;
  previousWriter_ = nextWriter_ = nullptr;
}

void File::takeFrom(File& other) {
  // List neighbours point at a File's address, so the links cannot simply be moved: `other` leaves
  // the list and this object enters at its head. The test must come before the exchanges, which
  // clear fd_ and writing_.
  bool linked = other.fd_ >= 0 && other.writing_;
  other.unlink();
  fd_ = std::exchange(other.fd_, -1);
  writing_ = std::exchange(other.writing_, false);
  buffer_ = std::exchange(other.buffer_, nullptr);
  readCapacity_ = std::exchange(other.readCapacity_, kReadBufferSize);
  cursor_ = std::exchange(other.cursor_, nullptr);
  end_ = std::exchange(other.end_, nullptr);
  endPos_ = std::exchange(other.endPos_, 0);
  seekable_ = std::exchange(other.seekable_, -1);
  atEnd_ = std::exchange(other.atEnd_, false);
  error_ = std::exchange(other.error_, 0);
  if (linked) link();
}

File::File(File&& other) noexcept { takeFrom(other); }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    releaseAll();
    takeFrom(other);
  }
  return *this;
}

File File::open(const char* name, const char* mode, std::size_t readBufferSize) {
  switch (directionOf(mode)) {
    case Direction::kRead: {
      File file = openDescriptor(name, false);
      // A capacity of 0 would make each read ask for no bytes, and the 0 returned would pass for
      // the end of the file.
      file.readCapacity_ = readBufferSize > 0 ? readBufferSize : 1;
      return file;
    }
    case Direction::kWrite:
      return openDescriptor(name, true);
    case Direction::kNone:
      break;
  }
  errno = EINVAL;
  return File();
}

File File::openDescriptor(const char* name, bool toWrite) {
  File file;
  int flags = toWrite ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY;
  // O_CLOEXEC keeps the descriptor out of programs started with exec. The umask narrows the 0666
  // permissions of a new file.
  file.fd_ = ::open(name, flags | O_CLOEXEC, 0666);
  if (file.fd_ < 0) return file;
  file.writing_ = toWrite;
  if (toWrite) {
    file.link();
    flushAllAtExitOnce();
  }
  return file;
}

File File::adoptWriter(int fd) {
  File file;
  file.fd_ = fd;
  file.writing_ = true;
  file.link();
  flushAllAtExitOnce();
  return file;
}

// Like a stdio stream over a pipe, a file that cannot seek cannot tell.
bool File::seekable() {
  if (seekable_ < 0) {
    int error = errno;
    // Seeking by 0 from the current position tests the descriptor without moving it. The answer is
    // cached, and errno is put back because the probe is not an operation the caller asked for.
    seekable_ = ::lseek(fd_, 0, SEEK_CUR) >= 0 ? 1 : 0;
    // Only a pipe or the like cannot seek; any other failure is the file's.
    if (seekable_ == 0 && errno != ESPIPE) fail(errno);
    errno = error;
  }
  return seekable_ == 1;
}

void File::flushAll() {
  for (File* file = firstWriter; file; file = file->nextWriter_) file->flushWrites();
}

// Called with the buffer used up; false at end of file or on a read error.
bool File::refill() {
  // Once the end was seen, the system is not asked again until a seek clears the flag. A read
  // error does not set it, so a later call tries the read again.
  if (atEnd_) return false;
  if (!buffer_ && !allocateBuffer(readCapacity_)) return false;
  for (;;) {
    ssize_t got = ::read(fd_, buffer_, readCapacity_);
    if (got > 0) {
      cursor_ = buffer_;
      end_ = buffer_ + got;
      endPos_ += got;
      return true;
    }
    if (got == 0) {
      atEnd_ = true;
      cursor_ = end_ = buffer_;
      return false;
    }
    if (errno != EINTR) {
      fail(errno);
      cursor_ = end_ = buffer_;
      return false;
    }
  }
}

// Windows are served by files opened only to read; reading lines from any
// other counts as a failed read.
bool File::refillForWindow() {
  if (fd_ < 0 || writing_) {
    if (isOpen()) {
      errno = EBADF;
      fail(errno);
    }
    return false;
  }
  return refill();
}

// Lets a line that runs past the buffered bytes become one contiguous window. With a capacity of
// 65536 and 100 bytes unread, those 100 move to the front and up to 65436 new ones follow.
// Pointers from an earlier window call no longer match the data afterwards.
bool File::extend() {
  if (fd_ < 0 || writing_ || atEnd_ || !buffer_) return false;
  auto kept = static_cast<std::size_t>(end_ - cursor_);
  // A window that already fills the buffer cannot grow; false here sets neither atEnd_ nor error_.
  if (kept == readCapacity_) return false;
  std::memmove(buffer_, cursor_, kept);
  cursor_ = buffer_;
  end_ = buffer_ + kept;
  for (;;) {
    ssize_t got = ::read(fd_, end_, readCapacity_ - kept);
    if (got > 0) {
      end_ += got;
      endPos_ += got;
      return true;
    }
    if (got == 0) {
      atEnd_ = true;
      return false;
    }
    if (errno != EINTR) {
      fail(errno);
      return false;
    }
  }
}

int File::readLine(char* buffer, int limit) { return platform::readLine(*this, buffer, limit); }

void File::skipLine() { platform::skipLine(*this); }

// Buffered bytes are used up first. Asked for 100000 bytes with 1000 buffered and the default
// capacity, it copies the 1000 and reads the other 99000 directly; a remainder below the capacity
// goes through refill instead.
std::size_t File::read(void* data, std::size_t size) {
  if (fd_ < 0 || writing_) {
    errno = EBADF;
    if (fd_ >= 0) fail(errno);
    return 0;
  }
  char* out = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < size) {
    if (cursor_ == end_) {
      if (atEnd_) break;
      // Large reads go straight to the caller's memory.
      if (size - done >= readCapacity_) {
        std::size_t got = readFully(fd_, out + done, size - done, error_, atEnd_);
        endPos_ += static_cast<std::int64_t>(got);
        cursor_ = end_ = buffer_;  // the buffer no longer holds the bytes before endPos_
        done += got;
        break;
      }
      if (!refill()) break;
    }
    std::size_t available = static_cast<std::size_t>(end_ - cursor_);
    std::size_t take = available < size - done ? available : size - done;
    std::memcpy(out + done, cursor_, take);
    cursor_ += take;
    done += take;
  }
  return done;
}

std::size_t File::readAt(std::int64_t offset, void* data, std::size_t size) {
  if (fd_ < 0 || offset < 0) return 0;
  // pread sees only what has reached the file, so held bytes go out first. It leaves the
  // descriptor's offset alone, and endPos_ stays right.
  if (writing_ && !flushWrites()) return 0;
  char* out = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < size) {
    ssize_t got = ::pread(fd_, out + done, size - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (got > 0) {
      done += static_cast<std::size_t>(got);
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  return done;
}

std::size_t writeFully(int fd, const char* data, std::size_t size, int& error) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t written = ::write(fd, data + done, size - done);
    if (written < 0 && errno == EINTR) continue;
    // A write that accepts nothing counts as a failure, since repeating it could loop forever.
    if (written <= 0) {
      error = written < 0 ? errno : EIO;
      break;
    }
    done += static_cast<std::size_t>(written);
  }
  return done;
}

// Writes at the descriptor's position; a failure is kept in the error flag.
bool File::writeDirect(const char* data, std::size_t size) {
  int error = 0;
  std::size_t written = writeFully(fd_, data, size, error);
  // Advances by what was really written, even on failure, so that endPos_ still matches the
  // descriptor.
  endPos_ += static_cast<std::int64_t>(written);
  if (written == size) return true;
  fail(error);
  return false;
}

bool File::flushWrites() {
  if (!writing_ || end_ == buffer_) return true;
  std::size_t size = static_cast<std::size_t>(end_ - buffer_);
  // The buffer is emptied before the outcome is known: bytes that fail to go out are dropped, not
  // sent again by the next flush, and error_ keeps the failure. A file without a buffer returned
  // above, both pointers being null.
  end_ = buffer_;
  return writeDirect(buffer_, size);
}

bool File::allocateBuffer(std::size_t size) {
  buffer_ = static_cast<char*>(std::malloc(size));
  if (!buffer_) {
    errno = ENOMEM;
    fail(errno);
    return false;
  }
  return true;
}

bool File::allocateWriteBuffer() {
  if (!allocateBuffer(kWriteBufferSize)) return false;
  end_ = buffer_;
  return true;
}

bool File::write(const void* data, std::size_t size) {
  if (fd_ < 0 || !writing_) {
    errno = EBADF;
    if (fd_ >= 0) fail(errno);
    return false;
  }
  const char* bytes = static_cast<const char*>(data);
  if (!buffer_ && !allocateWriteBuffer()) return false;
  std::size_t room = kWriteBufferSize - static_cast<std::size_t>(end_ - buffer_);
  if (size <= room) {
    std::memcpy(end_, bytes, size);
    end_ += size;
    return true;
  }
  // Older bytes must go first to keep the order. With 60000 held, a write of 10000 exceeds the
  // room of 5536, so the 60000 are flushed and the 10000 held. If that flush fails, the new bytes
  // are still taken, but the result is false.
  bool ok = flushWrites();
  if (size >= kWriteBufferSize) return writeDirect(bytes, size) && ok;
  std::memcpy(end_, bytes, size);
  end_ += size;
  return ok;
}

// What does not fit in the buffer.
bool File::writeBlocksSlow(const void* data, std::size_t size) {
  if (fd_ < 0 || !writing_) return write(data, size);
  if (!buffer_ && !allocateWriteBuffer()) return false;
  const char* bytes = static_cast<const char*>(data);
  bool ok = true;
  // With 60000 held and 200000 to write, 5536 bytes fill the buffer and it is flushed. Of the
  // remaining 194464, two buffers' worth (131072) go straight out and 63392 are held.
  std::size_t room = kWriteBufferSize - static_cast<std::size_t>(end_ - buffer_);
  if (size > room && end_ != buffer_) {
    std::memcpy(end_, bytes, room);
    end_ += room;
    bytes += room;
    size -= room;
    ok = flushWrites();
  }
  if (end_ == buffer_ && size >= kWriteBufferSize) {
    std::size_t whole = size - size % kWriteBufferSize;
    ok = writeDirect(bytes, whole) && ok;
    bytes += whole;
    size -= whole;
  }
  // The rest fits in either case: it was within the room from the start, or the buffer is now
  // empty and less than one buffer's worth is left.
  std::memcpy(end_, bytes, size);
  end_ += size;
  return ok;
}

bool File::writeAt(std::int64_t offset, const void* data, std::size_t size) {
  if (fd_ < 0) return false;
  if (writing_ && !flushWrites()) return false;
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t written = ::pwrite(fd_, bytes, size, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A result of 0 sets no errno, so EIO gives the caller a reason.
      if (written == 0) errno = EIO;
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
    offset += written;
  }
  return true;
}

bool File::writeText(const char* text) { return write(text, std::strlen(text)); }

bool File::print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char small[512];
  va_list again;
  // The first vsnprintf uses up `args`, so a copy is kept for a second pass. A text of 600
  // characters does not fit in `small` and is formatted again into 601 bytes, of which the NUL is
  // not written.
  va_copy(again, args);
  int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  bool ok = false;
  if (length >= 0 && static_cast<std::size_t>(length) < sizeof small) {
    ok = write(small, static_cast<std::size_t>(length));
  } else if (length >= 0) {
    std::vector<char> large(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(large.data(), large.size(), format, again);
    ok = write(large.data(), static_cast<std::size_t>(length));
  }
  va_end(again);
  return ok;
}

bool File::seek(std::int32_t offset, int whence) {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  if (!seekable()) {
    errno = ESPIPE;
    return false;
  }
  if (writing_) {
    // Held bytes belong at the old position, so they must be written before the descriptor moves.
    if (!flushWrites()) return false;
    off_t target = ::lseek(fd_, offset, whence);
    if (target < 0) return false;
    endPos_ = target;
    return true;
  }
  std::int64_t target = offset;
  if (whence == SEEK_CUR) {
    // Counts from the byte the caller would read next; the descriptor itself is ahead by the
    // unread bytes.
    target += readPosition();
  } else if (whence == SEEK_END) {
    struct stat status;
    if (::fstat(fd_, &status) != 0) return false;
    target += status.st_size;
  } else if (whence != SEEK_SET) {
    errno = EINVAL;
    return false;
  }
  if (target < 0) {
    errno = EINVAL;
    return false;
  }
  atEnd_ = false;
  // With endPos_ at 131072 and 65536 bytes buffered, the buffer starts at byte 65536, and a seek
  // to 70000 only sets cursor_ to buffer_ + 4464. A target equal to endPos_ also counts as inside:
  // it leaves the window empty, and the next read refills it.
  std::int64_t bufferStart = endPos_ - (end_ - buffer_);
  if (target >= bufferStart && target <= endPos_) {
    cursor_ = buffer_ + (target - bufferStart);
    return true;
  }
  if (::lseek(fd_, static_cast<off_t>(target), SEEK_SET) < 0) return false;
  endPos_ = target;
  cursor_ = end_ = buffer_;
  return true;
}

std::int32_t File::tell() {
  if (fd_ < 0) {
    errno = EBADF;
    return -1;
  }
  if (!seekable()) {
    errno = ESPIPE;
    return -1;
  }
  // Held bytes count as written: endPos_ 65536 with 10 bytes waiting gives 65546.
  if (writing_) return static_cast<std::int32_t>(endPos_ + (end_ - buffer_));
  return static_cast<std::int32_t>(readPosition());
}

bool File::hadError() const {
  return fd_ >= 0 && error_ != 0;
}

int File::errorNumber() const { return error_; }

void File::fail(int error) {
  // Later errors do not replace the first. Since 0 in error_ means no failure, an error of 0 is
  // stored as EIO.
  if (error_ == 0) error_ = error != 0 ? error : EIO;
}

bool File::close() {
  if (fd_ < 0) return true;
  if (writing_) flushWrites();
  // The first failure's errno is left for the caller's message.
  int error = error_;
  // fd_ becomes -1 here, so releaseAll below neither flushes nor closes a second time. It does
  // reset error_, which is why the error is held in a local.
  if (::close(std::exchange(fd_, -1)) != 0 && error == 0) error = errno;
  releaseAll();
  if (error == 0) return true;
  errno = error;
  return false;
}

int removeFile(const char* name) { return std::remove(name) == 0 ? 0 : -1; }

const char* errorText(int error) { return std::strerror(error); }

}  // namespace platform
