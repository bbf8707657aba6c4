// Writing a sorted file a large block at a time.
#include <cstdlib>
#include <cstring>

#include "fsort/sort_internals.h"
#include "platform/alloc.h"

namespace fsort {

RunWriter::RunWriter(platform::File& file) : file_(file) {
  block_ = static_cast<char*>(platform::allocate(kBlockBytes));
  end_ = block_;
  limit_ = block_ ? block_ + kBlockBytes : nullptr;
}

RunWriter::~RunWriter() { platform::release(block_); }

bool RunWriter::writeLine(const char* text, std::size_t length) {
  if (static_cast<std::size_t>(limit_ - end_) <= length) return write(text, length) && write("\n", 1);
  std::memcpy(end_, text, length);
  end_[length] = '\n';
  end_ += length + 1;
  return true;
}

bool RunWriter::flush() {
  if (end_ == block_) return true;
  std::size_t size = static_cast<std::size_t>(end_ - block_);
  end_ = block_;
  return file_.write(block_, size);
}

// The block goes out only when full, so that the system is handed whole
// blocks at offsets that are multiples of the block's size: whole pages,
// which the page cache can keep in large pieces.
bool RunWriter::writeSlow(const char* data, std::size_t size) {
  if (!block_) return file_.write(data, size);
  for (;;) {
    std::size_t room = static_cast<std::size_t>(limit_ - end_);
    std::size_t take = size < room ? size : room;
    std::memcpy(end_, data, take);
    end_ += take;
    data += take;
    size -= take;
    if (size == 0) return true;
    if (!flush()) return false;
    if (size >= kBlockBytes) {
      std::size_t whole = size - size % kBlockBytes;
      if (!file_.write(data, whole)) return false;
      data += whole;
      size -= whole;
    }
  }
}

}  // namespace fsort
