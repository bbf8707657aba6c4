// Buffered files by name: the only way the program reads and writes files.
//
// Every text file is read with one line rule: LF, CR LF and a lone CR each end
// a line and arrive as a single '\n'; positions stay plain byte offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace platform {

class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  /// Opens `name` with a stdio mode ("r", "w", "rb", "rb+", "wb", "wb+", "ab").
  /// The result is closed (false) on failure, with errno set.
  static File open(const char* name, const char* mode);

  explicit operator bool() const { return stream_ != nullptr; }
  bool isOpen() const { return stream_ != nullptr; }

  /// Bounded line read: stores at most limit - 1 characters (the '\n' that ends
  /// a line counts as one) and a NUL. Returns the count stored, 0 at end of file.
  int readLine(char* buffer, int limit);

  /// Skips the rest of the current line, its end included.
  void skipLine();

  /// Reads up to `size` bytes; returns the count read.
  std::size_t read(void* data, std::size_t size);
  /// Writes `size` bytes; returns true when all were written.
  bool write(const void* data, std::size_t size);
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

  /// True once any read or write on the file failed.
  bool hadError() const;

  /// Closes; false when a write failed or the final flush failed.
  bool close();

  std::FILE* stream() const { return stream_; }

 private:
  explicit File(std::FILE* stream) : stream_(stream) {}
  std::FILE* stream_ = nullptr;
};

/// Deletes a file by name; returns 0 on success, -1 with errno set otherwise.
int removeFile(const char* name);

/// The system's message text for an error number.
const char* errorText(int error);

}  // namespace platform
