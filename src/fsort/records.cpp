// One record is one line of text without its newline, ended by a NUL.
#include <cstring>

#include "fsort/sort_internals.h"

namespace fsort {

int readRecord(platform::File& in, char* destination, int maxLength) {
  int count = in.readLine(destination, maxLength);
  if (count > 0 && destination[count - 1] == '\n') destination[count - 1] = '\0';
  return count;
}

namespace plain {

bool writeRecord(platform::File& out, const char* record) {
  return out.writeText(record) && out.write("\n", 1);
}

}  // namespace plain

}  // namespace fsort
