/*
 * Gives every fatal condition one route: a message is formatted through printTo, a reason may
 * follow, and exitProgram then ends the run. exitProgram either throws on a worker's thread or
 * shuts the process down step by step. The exit hook is one value for the whole process, while the
 * worker mark belongs to each thread. writeError stands apart, passing raw bytes to the held text
 * or to the descriptor.
 */
#include "platform/fatal.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "platform/console.h"
#include "platform/file.h"
#include "platform/page_writer.h"
#include "platform/run_files.h"

namespace platform {

namespace {

ExitHook exitHook = nullptr;
thread_local bool endsByThrow = false;

void printOn(std::FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
void printOn(std::FILE* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  printTo(stream, format, args);
  va_end(args);
}

void printBecause(int error, std::FILE* stream, const char* format, va_list args) {
  if (error == 0) error = EIO;
  char message[8192];
  int length = std::vsnprintf(message, sizeof message, format, args);
  // A message cut to the buffer still ends in its line feed.
  bool whole = length >= 0 && static_cast<std::size_t>(length) < sizeof message;
  // vsnprintf returns the length the whole message would have had. For 9000 the array holds 8191
  // characters and a NUL, so `whole` must be tested before message[length - 1], which would lie
  // outside it.
  bool lineFeed = length > 0 && (!whole || message[length - 1] != '\n');
  printOn(stream, "%s%s", message, lineFeed ? "\n" : "");
  printReason(stream, error);
}

}  // namespace

void setExitHook(ExitHook hook) { exitHook = hook; }

// The earlier mark is saved, so nested objects on one thread leave it a worker until the outermost
// is destroyed.
WorkerEnds::WorkerEnds() : previous_(endsByThrow) { endsByThrow = true; }
WorkerEnds::~WorkerEnds() { endsByThrow = previous_; }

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
  int error = 0;
  writeFully(STDERR_FILENO, data, size, error);  // nowhere to tell of a failure
}

void exitProgram(int status) {
  // This comes before every shutdown step, so a worker's end leaves pages, streams and run files
  // to the thread that ends the run.
  if (endsByThrow) throw WorkerEnded{status};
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

void printReason(std::FILE* stream, int error) { printOn(stream, "Reason: %s\n", std::strerror(error)); }

void printBecause(int error, std::FILE* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  printBecause(error, stream, format, args);
  va_end(args);
}

void fatalBecause(int error, std::FILE* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  printBecause(error, stream, format, args);
  va_end(args);
  exitProgram(-1);
}

void printOpenFailure(const char* fileName, int error) {
  printBecause(error, stderr, "Unable to open output file %s. Aborting\n", fileName);
}

void printWriteFailure(const char* fileName, int error) {
  printBecause(error, stderr, "Unable to write %s. Aborting\n", fileName);
}

void fatalReadError(const char* fileName, int error) {
  fatalBecause(error, stderr, "Unable to read %s. Aborting\n", fileName);
}

void fatalWriteError(const char* fileName, int error) {
  printWriteFailure(fileName, error);
  exitProgram(-1);
}

// errno is read while the argument is formed, before any printing can change it.
void fatalWriteError(const char* fileName) { fatalWriteError(fileName, errno); }

}  // namespace platform
