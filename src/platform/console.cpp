#include "platform/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/fatal.h"

namespace platform {

std::FILE* divertStandardOutput() {
  int former = ::dup(STDOUT_FILENO);
  std::FILE* out = former < 0 ? nullptr : ::fdopen(former, "w");
  if (!out || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) failStandardOutput(errno);
  // Unbuffered like standard error, so that the two keep their order.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  static char buffer[1 << 16];
  std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
  return out;
}

void failStandardOutput(int error) {
  fatal(-1, stderr, "Unable to write to standard output: %s. Aborting\n", std::strerror(error != 0 ? error : EIO));
}

}  // namespace platform
