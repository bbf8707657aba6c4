#include "platform/file.h"

#include <unistd.h>

#include <cstdarg>
#include <cstring>
#include <utility>

namespace platform {

File::~File() {
  if (stream_) std::fclose(stream_);
}

File::File(File&& other) noexcept : stream_(std::exchange(other.stream_, nullptr)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (stream_) std::fclose(stream_);
    stream_ = std::exchange(other.stream_, nullptr);
  }
  return *this;
}

File File::open(const char* name, const char* mode) {
  return File(std::fopen(name, mode));
}

int File::readLine(char* buffer, int limit) {
  if (limit <= 0) return 0;
  int count = 0;
  while (count < limit - 1) {
    int c = getc_unlocked(stream_);
    if (c == EOF) break;
    if (c == '\r') {
      int next = getc_unlocked(stream_);
      if (next != '\n' && next != EOF) ungetc(next, stream_);
      c = '\n';
    }
    buffer[count++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[count] = '\0';
  return count;
}

void File::skipLine() {
  for (;;) {
    int c = getc_unlocked(stream_);
    if (c == EOF || c == '\n') return;
    if (c == '\r') {
      int next = getc_unlocked(stream_);
      if (next != '\n' && next != EOF) ungetc(next, stream_);
      return;
    }
  }
}

std::size_t File::read(void* data, std::size_t size) {
  return std::fread(data, 1, size, stream_);
}

bool File::write(const void* data, std::size_t size) {
  return std::fwrite(data, 1, size, stream_) == size;
}

bool File::writeAt(std::int64_t offset, const void* data, std::size_t size) {
  if (std::fflush(stream_) != 0) return false;
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t written = ::pwrite(fileno(stream_), bytes, size, static_cast<off_t>(offset));
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
    offset += written;
  }
  return true;
}

bool File::writeText(const char* text) { return std::fputs(text, stream_) >= 0; }

bool File::print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int written = std::vfprintf(stream_, format, args);
  va_end(args);
  return written >= 0;
}

bool File::seek(std::int32_t offset, int whence) {
  return std::fseek(stream_, offset, whence) == 0;
}

std::int32_t File::tell() { return static_cast<std::int32_t>(std::ftell(stream_)); }

bool File::hadError() const { return stream_ && std::ferror(stream_); }

bool File::close() {
  if (!stream_) return true;
  bool ok = !std::ferror(stream_);
  if (std::fclose(std::exchange(stream_, nullptr)) != 0) ok = false;
  return ok;
}

int removeFile(const char* name) { return std::remove(name) == 0 ? 0 : -1; }

const char* errorText(int error) { return std::strerror(error); }

}  // namespace platform
