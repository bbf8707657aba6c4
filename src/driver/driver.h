// The program: options, the per-file loop of charts, the index page.
#pragma once

namespace driver {

/// Runs the whole program on its command line; returns the exit status.
int runProgram(int argc, char** argv);

/// Gives standard output a large buffer unless it is a terminal. Call it
/// before anything is written to standard output.
void bufferStandardOutput();

}  // namespace driver
