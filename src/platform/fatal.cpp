#include "platform/fatal.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {
ExitHook exitHook = nullptr;
}  // namespace

void setExitHook(ExitHook hook) { exitHook = hook; }

void exitProgram(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  if (exitHook) exitHook(status & 0xff);
  std::exit(status & 0xff);
}

void fatal(int status, std::FILE* stream, const char* format, ...) {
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

}  // namespace platform
