#include "platform/fatal.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "platform/console.h"
#include "platform/page_writer.h"
#include "platform/run_files.h"

namespace platform {

namespace {
ExitHook exitHook = nullptr;
}  // namespace

void setExitHook(ExitHook hook) { exitHook = hook; }

void printError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  printTo(stderr, format, args);
  va_end(args);
}

void writeError(const char* data, std::size_t size) {
  if (HeldText* held = heldConsoleText()) {
    held->add(stderr, data, size);
    return;
  }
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
  status = finishPagesForExit(status);
  std::fflush(stdout);
  std::fflush(stderr);
  discardRunFiles();
  if (exitHook) exitHook(status & 0xff);
  std::exit(status & 0xff);
}

void fatal(int status, std::FILE* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  printTo(stream, format, args);
  va_end(args);
  exitProgram(status);
}

void printOpenFailure(const char* fileName) {
  printError("Unable to open output file %s. Aborting\n", fileName);
}

void printWriteFailure(const char* fileName, int error) {
  printError("Unable to write to %s: %s. Aborting\n", fileName, error ? std::strerror(error) : "write error");
}

void printReason(std::FILE* stream, int error) {
  if (stream == stderr) {
    printError("Reason: %s\n", std::strerror(error));
  } else {
    printOut("Reason: %s\n", std::strerror(error));
  }
}

void fatalReadError(const char* fileName, int error) {
  printError("Unable to read %s. Aborting\n", fileName);
  printReason(stderr, error);
  exitProgram(-1);
}

void fatalWriteError(const char* fileName) {
  printWriteFailure(fileName, errno);
  exitProgram(-1);
}

}  // namespace platform
