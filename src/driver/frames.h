// The four frame files that every run copies into its pages, checked before
// anything is done, and where the example frames are to be found.
#pragma once

#include <string>

namespace driver {

/// The folder of the example frames: the source tree's examples/ for the
/// binary of the build tree, the installed frames for any other.
std::string exampleFramesFolder();

/// Opens each frame file for reading, in the order the run needs them; the
/// first that cannot be opened ends the run, its reason and the folder of the
/// example frames on standard error.
void checkFrames();

}  // namespace driver
