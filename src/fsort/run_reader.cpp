// Reading a sorted temporary file back a large block at a time.
#include <cstdlib>
#include <cstring>

#include "fsort/sort_internals.h"
#include "platform/alloc.h"

namespace fsort {
namespace {

// Larger than the file's own buffer, so that every read goes straight into
// the block; a record left over at the block's end is moved to its start.
constexpr std::size_t kBlockBytes = 2 * platform::File::kReadBufferSize;

}  // namespace

RunReader::RunReader(platform::File& file, std::uint16_t recordLength, char* spare)
    : file_(file), recordLength_(recordLength), spare_(spare) {
  block_ = static_cast<char*>(platform::allocate(kBlockBytes + 1));
  cursor_ = end_ = block_;
}

RunReader::~RunReader() { platform::release(block_); }

char* RunReader::next() {
  if (block_) {
    last_ = nextInBlock();
    return last_;
  }
  lastEndsAtNewline_ = false;
  last_ = readRecord(file_, spare_, static_cast<int>(recordLength_ + 1)) != 0 ? spare_ : nullptr;
  return last_;
}

std::size_t RunReader::lastLength() const {
  return lastEndsAtNewline_ && !blockHasNul_ ? lastLength_ : std::strlen(last_);
}

bool RunReader::writeLast(RunWriter& out) {
  if (!lastEndsAtNewline_ || blockHasNul_) return out.writeRecord(last_);
  // The record and its newline are still side by side in the block.
  last_[lastLength_] = '\n';
  return out.write(last_, lastLength_ + 1);
}

// The line rule of readLine, with room for recordLength_ characters (a line
// end counting as one).
char* RunReader::nextInBlock() {
  for (;;) {
    std::size_t available = static_cast<std::size_t>(end_ - cursor_);
    std::size_t span = available < recordLength_ ? available : recordLength_;
    if (char* lineEnd = findLineEnd(span)) {
      // A LF after a CR at the block's end would belong to the same line end.
      if (*lineEnd == '\r' && lineEnd + 1 == end_ && !atEnd_) {
        refill();
        continue;
      }
      return takeLine(lineEnd);
    }
    if (available >= recordLength_) return takeCut();
    if (atEnd_) return available > 0 ? takeTail() : nullptr;
    refill();
  }
}

// Sorted files hold no CR unless damaged: then only a LF can end a line, and
// the search for a single byte is the faster one.
char* RunReader::findLineEnd(std::size_t span) const {
  if (!blockHasCr_) return static_cast<char*>(std::memchr(cursor_, '\n', span));
  return const_cast<char*>(platform::findLineEnd(cursor_, span));
}

char* RunReader::takeLine(char* lineEnd) {
  char* record = cursor_;
  lastLength_ = static_cast<std::size_t>(lineEnd - cursor_);
  lastEndsAtNewline_ = *lineEnd == '\n';
  cursor_ = lineEnd + 1;
  if (!lastEndsAtNewline_ && cursor_ < end_ && *cursor_ == '\n') ++cursor_;
  *lineEnd = '\0';
  return record;
}

// A line longer than a record: its first recordLength_ characters.
char* RunReader::takeCut() {
  std::memcpy(spare_, cursor_, recordLength_);
  spare_[recordLength_] = '\0';
  cursor_ += recordLength_;
  lastEndsAtNewline_ = false;
  return spare_;
}

// The last line of a file that does not end with a line end.
char* RunReader::takeTail() {
  char* record = cursor_;
  *end_ = '\0';
  cursor_ = end_;
  lastEndsAtNewline_ = false;
  return record;
}

void RunReader::refill() {
  std::size_t kept = static_cast<std::size_t>(end_ - cursor_);
  std::memmove(block_, cursor_, kept);
  std::size_t wanted = kBlockBytes - kept;
  std::size_t got = file_.read(block_ + kept, wanted);
  // The file reads until it has all it was asked for, the file ends or a read fails.
  atEnd_ = got < wanted;
  cursor_ = block_;
  end_ = block_ + kept + got;
  blockHasNul_ = std::memchr(block_, '\0', kept + got) != nullptr;
  blockHasCr_ = std::memchr(block_, '\r', kept + got) != nullptr;
}

}  // namespace fsort
