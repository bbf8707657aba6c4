// One way out for unrecoverable conditions: print the message, flush, end.
#pragma once

#include <cstddef>
#include <cstdio>

namespace platform {

/// Lets the page writers finish (page_writer.h: the status may become that
/// of their failure), flushes both console streams, removes the run's
/// temporary files and staged pages, and ends the program; -1 becomes 255.
/// On a thread that works for another (while a WorkerEnds lives there) it
/// throws WorkerEnded instead, for that other thread to end the run in turn.
[[noreturn]] void exitProgram(int status);

/// What exitProgram throws on a worker's thread.
struct WorkerEnded {
  int status;
};
/// Makes the calling thread a worker for its lifetime.
class WorkerEnds {
 public:
  WorkerEnds();
  ~WorkerEnds();
  WorkerEnds(const WorkerEnds&) = delete;
  WorkerEnds& operator=(const WorkerEnds&) = delete;

 private:
  bool previous_;
};

/// Called by exitProgram after the flush, with the status as the shell would
/// see it, in place of ending the process. Fuzzers only: the hook must not
/// return (it throws back to its harness); nullptr restores the plain exit.
using ExitHook = void (*)(int status);
void setExitHook(ExitHook hook);

/// Prints on standard error, standard output flushed first, so that a console
/// or a log shared by both shows the lines in the order they were written
/// (or holds it, as console.h says).
void printError(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Writes `size` bytes straight to standard error, standard output flushed
/// first (or holds them).
void writeError(const char* data, std::size_t size);

/// Prints one printf-style message on `stream` (as console.h's printTo),
/// then ends with `status`.
[[noreturn]] void fatal(int status, std::FILE* stream, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

/// Prints "Reason: " and strerror(error) as a line on `stream`.
void printReason(std::FILE* stream, int error);

/// Prints one printf-style message on `stream` about a system call that
/// failed with `error`, a line feed after it when it has none, then its
/// reason (printReason). An unknown error (0) shows as EIO.
void printBecause(int error, std::FILE* stream, const char* format, ...) __attribute__((format(printf, 3, 4)));
/// printBecause, then ends with status -1.
[[noreturn]] void fatalBecause(int error, std::FILE* stream, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

/// "Unable to open output file %s. Aborting" and the reason for `error` on
/// standard error: a page that cannot be created.
void printOpenFailure(const char* fileName, int error);
/// "Unable to write %s. Aborting" and the reason for `error` on standard error.
void printWriteFailure(const char* fileName, int error);

/// Ends the run after a failed read of `fileName`: "Unable to read %s.
/// Aborting" and the reason for `error` on standard error.
[[noreturn]] void fatalReadError(const char* fileName, int error);
/// The same after a failed write: printWriteFailure.
[[noreturn]] void fatalWriteError(const char* fileName, int error);
/// The same with errno as the error.
[[noreturn]] void fatalWriteError(const char* fileName);

}  // namespace platform
