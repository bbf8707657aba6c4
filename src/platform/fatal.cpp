#include "platform/fatal.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "platform/run_files.h"

namespace platform {

namespace {
ExitHook exitHook = nullptr;
}  // namespace

void setExitHook(ExitHook hook) { exitHook = hook; }

void printError(const char* format, ...) {
  std::fflush(stdout);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

void writeError(const char* data, std::size_t size) {
  std::fflush(stdout);
  while (size > 0) {
    ssize_t written = ::write(2, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

void exitProgram(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  discardRunFiles();
  if (exitHook) exitHook(status & 0xff);
  std::exit(status & 0xff);
}

void fatal(int status, std::FILE* stream, const char* format, ...) {
  if (stream == stderr) std::fflush(stdout);
  va_list args;
  va_start(args, format);
  std::vfprintf(stream, format, args);
  va_end(args);
  exitProgram(status);
}

void printReason(std::FILE* stream, int error) {
  if (stream == stderr) std::fflush(stdout);
  std::fprintf(stream, "Reason: %s\n", std::strerror(error));
}

void fatalBecause(int error, std::FILE* stream, const char* format, ...) {
  if (error == 0) error = EIO;
  char message[8192];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  if (stream == stderr) std::fflush(stdout);
  std::fputs(message, stream);
  // A message cut to the buffer still ends in its line feed.
  bool whole = length >= 0 && static_cast<std::size_t>(length) < sizeof message;
  if (length > 0 && (!whole || message[length - 1] != '\n')) std::fputc('\n', stream);
  printReason(stream, error);
  exitProgram(-1);
}

void fatalReadError(const char* fileName, int error) {
  fatalBecause(error, stderr, "Unable to read %s. Aborting\n", fileName);
}

void fatalWriteError(const char* fileName, int error) {
  fatalBecause(error, stderr, "Unable to write %s. Aborting\n", fileName);
}

void fatalWriteError(const char* fileName) { fatalWriteError(fileName, errno); }

}  // namespace platform
