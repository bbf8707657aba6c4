// One way out for unrecoverable conditions: print the message, flush, end.
#pragma once

#include <cstddef>
#include <cstdio>

namespace platform {

/// Lets the page writer finish (page_writer.h: the status may become that of
/// its failure), flushes both console streams, removes the run's temporary
/// files and staged pages, and ends the program; -1 becomes 255.
[[noreturn]] void exitProgram(int status);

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

/// "Unable to open output file %s. Aborting" on standard error: a page that
/// cannot be created.
void printOpenFailure(const char* fileName);
/// The message of a failed write to `fileName` for the system's `error`
/// (0: none given), on standard error.
void printWriteFailure(const char* fileName, int error);
/// Ends the run after a failed write to `fileName` (status 255, message on stderr).
[[noreturn]] void fatalWriteError(const char* fileName);

/// Prints "Reason: " and the system's text for `error` as a line on `stream`.
void printReason(std::FILE* stream, int error);
/// Ends the run after a failed read of `fileName`: "Unable to read %s.
/// Aborting" and the reason for `error` on standard error, status 255.
[[noreturn]] void fatalReadError(const char* fileName, int error);

}  // namespace platform
