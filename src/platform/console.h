// The console streams of the process.
#pragma once

#include <cstdio>

namespace platform {

/// From now on what is written to standard output goes to standard error,
/// in order with what is written there; returns a stream on the former
/// standard output. Call it before anything is written to standard output.
/// Ends the run when the streams cannot be rearranged.
std::FILE* divertStandardOutput();

/// Ends the run after a failed write to standard output: "Unable to write to
/// standard output: %s. Aborting" with the system's text for `error`.
[[noreturn]] void failStandardOutput(int error);

}  // namespace platform
