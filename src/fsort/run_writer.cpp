// Writing a sorted file a large block at a time.
#include <cstdlib>
#include <cstring>

#include "fsort/sort_internals.h"

namespace fsort {
namespace {

// Larger than the file's own buffer, so that a full block is not copied again.
constexpr std::size_t kBlockBytes = 2 * platform::File::kWriteBufferSize;

}  // namespace

RunWriter::RunWriter(platform::File& file) : file_(file) {
  block_ = static_cast<char*>(std::malloc(kBlockBytes));
  end_ = block_;
  limit_ = block_ ? block_ + kBlockBytes : nullptr;
}

RunWriter::~RunWriter() { std::free(block_); }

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

bool RunWriter::writeSlow(const char* data, std::size_t size) {
  if (!block_) return file_.write(data, size);
  if (!flush()) return false;
  if (size >= kBlockBytes) return file_.write(data, size);
  std::memcpy(end_, data, size);
  end_ += size;
  return true;
}

}  // namespace fsort
