#include "platform/console.h"

#include <unistd.h>

#include "platform/fatal.h"

namespace platform {

std::FILE* divertStandardOutput() {
  int former = ::dup(STDOUT_FILENO);
  std::FILE* out = former < 0 ? nullptr : ::fdopen(former, "w");
  if (!out || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) fatalWriteError("standard output");
  // Unbuffered like standard error, so that the two keep their order.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  static char buffer[1 << 16];
  std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
  return out;
}

}  // namespace platform
