// One way out for unrecoverable conditions: print the message, flush, end.
#pragma once

#include <cstdio>

namespace platform {

/// Flushes both console streams and ends the program; -1 becomes 255.
[[noreturn]] void exitProgram(int status);

/// Called by exitProgram after the flush, with the status as the shell would
/// see it, in place of ending the process. Fuzzers only: the hook must not
/// return (it throws back to its harness); nullptr restores the plain exit.
using ExitHook = void (*)(int status);
void setExitHook(ExitHook hook);

/// Prints one printf-style message on `stream`, then ends with `status`.
[[noreturn]] void fatal(int status, std::FILE* stream, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

/// Ends the run after a failed write to `fileName` (status 255, message on stderr).
[[noreturn]] void fatalWriteError(const char* fileName);

}  // namespace platform
