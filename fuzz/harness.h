// What the fuzz targets share: ending the program without ending the
// process, a scratch directory for the files a run writes, and putting every
// module back to its start state between inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace fuzzing {

/// Runs `step`; a fatal condition inside it (which would end the program)
/// returns here instead. Returns the exit status it asked for, or -1 when
/// the step ran to its end.
template <typename Step>
int runUntilExit(Step&& step);

/// Thrown in place of the process exit while a step runs.
struct ProgramExit {
  int status;
};

/// Makes fatal conditions throw ProgramExit (once per process).
void catchProgramExits();

/// Creates a fresh scratch directory (in $PEDCASCADE_FUZZ_SCRATCH, else in
/// /dev/shm when it exists), makes it the current directory and points the
/// sort's temporary files there.
const std::string& enterScratchDirectory(const char* purpose);

/// Copies the four example header and trailer files into the current directory.
void copyExampleFrames();

/// Removes everything in the current directory but the names in `keep`.
void removeAllBut(const std::vector<std::string>& keep);

/// Closes every file the modules hold and gives them their initial state.
void resetModules();

/// Writes `size` bytes as the file `name`; aborts when that fails.
void writeWholeFile(const char* name, const std::uint8_t* data, std::size_t size);

/// Stops the fuzzer with a message (and `detail`, when given) when
/// `condition` is false: a broken promise of the code under test.
void check(bool condition, const char* what, const std::string& detail = {});

/// Checks one line of a page (or a canvas row) for the markup the program
/// writes around GEDCOM text: anchors, links opened and closed on the line,
/// and only the entities &amp; &lt; &gt;. Adds the page names links lead to.
void checkMarkup(const std::string& line, std::set<std::string>& targets);

/// Checks what a successful run left in the current directory: every page
/// framed by its header and trailer with sound markup between (checkMarkup),
/// every link leading to a page that exists, and no file but the pages, the
/// frames and `baseName` with the GEDCOM and index extensions.
void checkWholeRun(const std::string& baseName);

template <typename Step>
int runUntilExit(Step&& step) {
  try {
    step();
  } catch (const ProgramExit& exit) {
    return exit.status;
  }
  return -1;
}

}  // namespace fuzzing
