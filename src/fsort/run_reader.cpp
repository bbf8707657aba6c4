// Reading a sorted temporary file back record by record.
#include <cstring>

#include "fsort/sort_internals.h"
#include "platform/line_rule.h"

namespace fsort {

char* RunReader::next() {
  platform::LineView line;
  if (platform::lineInPlace(file_, recordLength_, true, line)) {
    std::memcpy(spare_, line.text, line.length);
    spare_[line.length] = '\0';
    lastLength_ = line.length;
    return spare_;
  }
  // Cut, damaged or last lines take the plain way.
  if (readRecord(file_, spare_, static_cast<int>(recordLength_ + 1)) == 0) return nullptr;
  lastLength_ = std::strlen(spare_);
  return spare_;
}

}  // namespace fsort
