// Buffered files by name: the only way the program reads and writes files.
//
// Every text file is read with one line rule (platform/line_rule.h);
// positions stay plain byte offsets.
//
// A file is opened either to read ("r", "rb") or to write ("w", "wb"), with a
// buffer of its own over the file descriptor. A file read has its buffer
// served as the windows of bytes the line rule reads, so that line reads
// search whole blocks, and seeks and tells within the buffer cost no system
// call. A file written has writes cost a copy, and writes at positions
// (writeAt); whatever it holds unwritten is written when the program ends
// through exit(), as stdio would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform {

class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  /// Opens `name` to read ("r", "rb": a read buffer of `readBufferSize` bytes)
  /// or to write ("w", "wb": created or emptied). The result is closed (false)
  /// on failure, with errno set (EINVAL for any other mode).
  static File open(const char* name, const char* mode, std::size_t readBufferSize = kReadBufferSize);
  /// Takes over `fd`, open for writing, as a file opened with "w".
  static File adoptWriter(int fd);

  explicit operator bool() const { return isOpen(); }
  bool isOpen() const { return fd_ >= 0; }

  /// Bounded line read: stores at most limit - 1 characters (the '\n' that ends
  /// a line counts as one) and a NUL. Returns the count stored, 0 at end of file.
  /// Only for files opened to read ("r", "rb"), as skipLine.
  int readLine(char* buffer, int limit);

  /// Skips the rest of the current line, its end included.
  void skipLine();

  /// The read buffer as a window of bytes for the line rule (line_rule.h),
  /// for a file opened to read: the unread bytes at the cursor, read first
  /// when there are none; 0 at the end of the file, after a read error and
  /// for a file opened to write.
  std::size_t window(const char*& data, bool& atEnd) {
    if (cursor_ == end_ && !refillForWindow()) {
      data = cursor_;
      atEnd = true;
      return 0;
    }
    data = cursor_;
    atEnd = atEnd_;
    return static_cast<std::size_t>(end_ - cursor_);
  }
  /// Passes `count` of the bytes window gave.
  void advance(std::size_t count) { cursor_ += count; }
  /// Moves the unread bytes to the buffer's front and reads more after them;
  /// false when no byte came in.
  bool extend();

  /// Reads up to `size` bytes; returns the count read.
  std::size_t read(void* data, std::size_t size);
  /// Reads up to `size` bytes from byte `offset` without moving the file
  /// position; returns the count read (short at end of file or on an error).
  std::size_t readAt(std::int64_t offset, void* data, std::size_t size);
  /// Writes `size` bytes; returns true when all were written.
  bool write(const void* data, std::size_t size);
  /// Writes `size` bytes as write does, but for a file with a write buffer
  /// hands the system whole buffers only: the buffer is filled to its end
  /// before it goes, and of a large write the whole buffers' worth goes
  /// straight from `data`. A file written from its start this way is written
  /// in whole pages, which the page cache keeps in large pieces. True when no
  /// write failed.
  bool writeBlocks(const void* data, std::size_t size) {
    if (buffer_ && writing_ && size <= kWriteBufferSize - static_cast<std::size_t>(end_ - buffer_)) {
      std::memcpy(end_, data, size);
      end_ += size;
      return true;
    }
    return writeBlocksSlow(data, size);
  }
  /// Writes a NUL-terminated text.
  bool writeText(const char* text);
  /// printf-style write.
  bool print(const char* format, ...) __attribute__((format(printf, 2, 3)));

  /// Writes `size` bytes at byte `offset` without moving the file position
  /// (buffered output is flushed first); true when all were written.
  bool writeAt(std::int64_t offset, const void* data, std::size_t size);

  /// Seeks like fseek (SEEK_SET, SEEK_CUR, SEEK_END); true on success.
  bool seek(std::int32_t offset, int whence);
  /// Current position, -1 on failure.
  std::int32_t tell();

  /// Writes what a file written holds unwritten; false when a write failed.
  bool flush() { return fd_ >= 0 && writing_ ? flushWrites() : fd_ >= 0; }

  /// True once any read or write on the file failed.
  bool hadError() const;
  /// The error number of the first failed read or write (0 when none failed).
  int errorNumber() const;

  /// Closes; false (errno that of the first failure) when a read, a write,
  /// the final flush or the close itself failed.
  bool close();

  /// Buffer sizes of reading and writing files.
  static constexpr std::size_t kReadBufferSize = 64 * 1024;
  static constexpr std::size_t kWriteBufferSize = 64 * 1024;

  /// Writes what every open file written holds unwritten; run at exit.
  static void flushAll();

 private:
  static File openDescriptor(const char* name, bool toWrite);
  void releaseAll();
  void takeFrom(File& other);
  bool refill();
  bool refillForWindow();
  std::int64_t readPosition() const { return endPos_ - (end_ - cursor_); }
  bool flushWrites();
  bool allocateBuffer(std::size_t size);
  bool allocateWriteBuffer();
  bool writeBlocksSlow(const void* data, std::size_t size);
  bool writeDirect(const char* data, std::size_t size);
  void link();
  void unlink();

  // Reading: [cursor_, end_) is what is left
  // of the buffer, and end_ stands for byte endPos_ of the file. Writing:
  // [buffer_, end_) waits to be written at byte endPos_.
  int fd_ = -1;
  bool writing_ = false;
  char* buffer_ = nullptr;
  std::size_t readCapacity_ = kReadBufferSize;
  char* cursor_ = nullptr;
  char* end_ = nullptr;
  std::int64_t endPos_ = 0;
  int seekable_ = -1;  // -1 until a seek or tell needs to know
  bool seekable();
  bool atEnd_ = false;  // end of file seen; cleared by a seek, as with stdio
  int error_ = 0;  // errno of the first failed read or write
  void fail(int error);

  // Open files written, for flushAll.
  File* previousWriter_ = nullptr;
  File* nextWriter_ = nullptr;
};

/// Writes the `size` bytes at `data` to the descriptor `fd`, again where a
/// write is interrupted; returns the count written, short when a write
/// failed, with `error` its error number (EIO when the system gave none).
std::size_t writeFully(int fd, const char* data, std::size_t size, int& error);

/// Deletes a file by name; returns 0 on success, -1 with errno set otherwise.
int removeFile(const char* name);

/// The system's message text for an error number.
const char* errorText(int error);

}  // namespace platform
