#include "driver/frames.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "chart/text_copy.h"
#include "platform/fatal.h"
#include "platform/file.h"

namespace driver {

namespace {

// The absolute path with every link resolved; empty when `path` does not exist.
std::string resolved(const std::string& path) {
  char buffer[PATH_MAX];
  return ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

bool isFolder(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

std::string exampleFramesFolder() {
  const std::string program = resolved("/proc/self/exe");
  if (!program.empty() && program == resolved(PEDCASCADE_BUILD_BINARY)) return PEDCASCADE_SOURCE_FRAMES;
  // An installation moved as a whole, or made with another prefix, keeps the
  // frames at the same place beside the program.
  if (!program.empty()) {
    std::string beside = program.substr(0, program.rfind('/') + 1) + PEDCASCADE_FRAMES_FROM_PROGRAM;
    if (isFolder(beside)) return resolved(beside);
  }
  return PEDCASCADE_INSTALLED_FRAMES;
}

void checkFrames() {
  for (const char* name : chart::kFrameFiles) {
    platform::File frame = platform::File::open(name, "r");
    if (frame) continue;
    chart::printInputOpenFailure(name, errno);
    std::fprintf(stderr, "Example frames are in %s (see the README).\n", exampleFramesFolder().c_str());
    platform::exitProgram(-1);
  }
}

}  // namespace driver
