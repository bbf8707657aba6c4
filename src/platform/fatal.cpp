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

void fatalWriteError(const char* fileName) {
  int error = errno;
  fatal(-1, stderr, "Unable to write to %s: %s. Aborting\n", fileName,
        error ? std::strerror(error) : "write error");
}

void printReason(std::FILE* stream, int error) { std::fprintf(stream, "Reason: %s\n", std::strerror(error)); }

}  // namespace platform
