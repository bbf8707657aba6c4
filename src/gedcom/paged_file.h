// A read-only file seen through a cache of large pages, for the many small
// random reads of record lookups: a read that hits the cache costs no system
// call, and a text cursor serves the pages as windows of bytes to the
// program's one line rule (platform/line_rule.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/file.h"
#include "platform/line_rule.h"

namespace gedcom {

class PagedFile {
 public:
  static constexpr std::size_t kPageSize = 64 * 1024;

  PagedFile() = default;
  ~PagedFile();
  PagedFile(const PagedFile&) = delete;
  PagedFile& operator=(const PagedFile&) = delete;

  /// Opens `name` for reading with `mode`, keeping at most `maxPages` pages in
  /// memory; false (errno set) when the file cannot be opened or its size
  /// cannot be had (then noStatus() tells). `name` must outlive the open file.
  bool open(const char* name, const char* mode, std::size_t maxPages);
  /// Whether the last open failed because the file's size could not be had.
  bool noStatus() const { return noStatus_; }
  /// What a read that fails, or finds the file shorter than when it was
  /// opened, prints before it ends the run: `format` with the file's name on
  /// `stream`, then the reason. By default "Unable to read %s. Aborting" on
  /// standard error. Reads beyond the size the file had when opened are no
  /// failures: they find nothing.
  void setReadFailure(std::FILE* stream, const char* format) {
    failureStream_ = stream;
    failureFormat_ = format;
  }
  /// Closes the file and gives its pages back.
  void close();
  /// Gives the cached pages back; later reads fetch them again (a failed
  /// allocation then names the file by the name given to open).
  void releasePages();
  bool isOpen() const { return file_.isOpen(); }
  /// Size of the file when it was opened.
  std::int64_t size() const { return size_; }

  /// Copies `count` bytes from `position`; false when the file ends (or a read
  /// fails) before that many bytes.
  bool readAt(std::int64_t position, void* out, std::size_t count);

  /// The `count` bytes at `position` in place when they lie within one page
  /// (valid until the next read); nullptr otherwise (use readAt then).
  const unsigned char* view(std::int64_t position, std::size_t count) {
    // When every page has a slot of its own none is ever given up, so the
    // order of use does not matter and a page already read is found here.
    if (position >= 0 && slotCount_ == pageCount_ && memory_) {
      auto index = static_cast<std::size_t>(position / static_cast<std::int64_t>(kPageSize));
      if (index < pageCount_ && slotOfPage_[index] >= 0) {
        auto slot = static_cast<std::size_t>(slotOfPage_[index]);
        auto offset = static_cast<std::size_t>(position) % kPageSize;
        if (offset + count <= lengthOfSlot_[slot]) {
          return reinterpret_cast<const unsigned char*>(memory_ + slot * kPageSize + offset);
        }
      }
    }
    return viewAnyhow(position, count);
  }

  /// The `count` bytes at `position`: in place when they lie within one page
  /// (as view), else copied into `scratch` (`count` bytes); nullptr when the
  /// file ends, or a read fails, before that many bytes.
  const unsigned char* bytesAt(std::int64_t position, std::size_t count, unsigned char* scratch) {
    if (const unsigned char* bytes = view(position, count)) return bytes;
    return readAt(position, scratch, count) ? scratch : nullptr;
  }

  /// Asks the processor to fetch the byte at `position` when its page is in
  /// the cache; nothing else changes (no page is read, no use is counted).
  void prefetch(std::int64_t position) const {
    if (position < 0) return;
    auto index = static_cast<std::size_t>(position / static_cast<std::int64_t>(kPageSize));
    if (index >= pageCount_ || slotOfPage_[index] < 0) return;
    auto offset = static_cast<std::size_t>(position) % kPageSize;
    __builtin_prefetch(memory_ + static_cast<std::size_t>(slotOfPage_[index]) * kPageSize + offset);
  }

  /// Moves the text cursor; false for a negative position.
  bool seek(std::int32_t position);
  /// Position of the text cursor.
  std::int32_t tell() const {
    return static_cast<std::int32_t>(windowPos_ + (cursor_ - window_));
  }
  /// The cached bytes of the page at the cursor from the cursor on, the page
  /// read first when the cursor is at its end; 0 at end of file.
  std::size_t window(const char*& data, bool& atEnd) {
    if (cursor_ == windowEnd_ && !fillWindow()) {
      data = cursor_;
      atEnd = true;
      return 0;
    }
    data = cursor_;
    atEnd = windowPos_ + (windowEnd_ - window_) >= size_;
    return static_cast<std::size_t>(windowEnd_ - cursor_);
  }
  /// Passes `count` of the bytes window gave.
  void advance(std::size_t count) { cursor_ += count; }
  /// Pages stay where they are: a window never grows.
  bool extend() { return false; }

  /// Bounded line read with the one line rule (as platform::File::readLine).
  int readLine(char* buffer, int limit) { return platform::readLine(*this, buffer, limit); }
  /// Skips the rest of the current line, its end included.
  void skipLine() { platform::skipLine(*this); }

 private:
  const char* page(std::size_t index, std::size_t& length);
  [[noreturn]] void failRead(int error) const;
  const unsigned char* viewAnyhow(std::int64_t position, std::size_t count);
  void allocatePages();
  std::size_t takeSlot();
  bool fillWindow();

  platform::File file_;
  std::int64_t size_ = 0;
  std::size_t pageCount_ = 0;
  std::size_t slotCount_ = 0;
  std::size_t slotsUsed_ = 0;
  char* memory_ = nullptr;             // slotCount_ pages, nullptr after releasePages
  const char* name_ = nullptr;          // for the messages of a failed read or allocation
  bool noStatus_ = false;
  std::FILE* failureStream_ = stderr;
  const char* failureFormat_ = "Unable to read %s. Aborting\n";
  std::int32_t* slotOfPage_ = nullptr;  // -1 when the page is not cached
  std::size_t* pageOfSlot_ = nullptr;
  std::size_t* lengthOfSlot_ = nullptr;
  std::uint64_t* lastUseOfSlot_ = nullptr;
  std::uint64_t clock_ = 0;

  // Text cursor: [window_, windowEnd_) is the cached part of the page that
  // starts at file position windowPos_.
  std::int64_t windowPos_ = 0;
  const char* window_ = nullptr;
  const char* cursor_ = nullptr;
  const char* windowEnd_ = nullptr;
};

}  // namespace gedcom
