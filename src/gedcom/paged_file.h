// A read-only file seen through a cache of large pages, for the many small
// random reads of record lookups: a read that hits the cache costs no system
// call, and a text cursor serves the pages as windows of bytes to the
// program's one line rule (platform/line_rule.h). Opened with openMapped, the
// file is mapped whole instead (platform/mapped_file.h) and its pages are
// those of the mapping: no read costs a copy. The pages of the mapping the
// process holds count as its memory, so after kMappedPagesKept pages were
// touched the mapping lets go of all of them (the system keeps the file's
// bytes in its cache; they come back at their next touch).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/file.h"
#include "platform/line_rule.h"
#include "platform/mapped_file.h"

namespace gedcom {

class PagedFile {
 public:
  static constexpr std::size_t kPageSize = 64 * 1024;
  static constexpr std::size_t kMappedPagesKept = 128;  // 8 MiB

  PagedFile() = default;
  ~PagedFile();
  PagedFile(const PagedFile&) = delete;
  PagedFile& operator=(const PagedFile&) = delete;

  /// Opens `name` for reading with `mode`, keeping at most `maxPages` pages in
  /// memory; false (errno set) when the file cannot be opened or its size
  /// cannot be had (then noStatus() tells). `name` must outlive the open file.
  bool open(const char* name, const char* mode, std::size_t maxPages);
  /// Opens `name` mapped whole; where it cannot be mapped, as open(name, "r",
  /// maxPages). `name` must outlive the open file.
  bool openMapped(const char* name, std::size_t maxPages);
  /// Whether the file is mapped.
  bool isMapped() const { return whole_ != nullptr; }
  /// Whether a mapped file is now shorter than when it was opened.
  bool shrunk() const { return mapping_.shrunk(); }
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
    mapping_.setReadFailure(stream, format);
  }
  /// Closes the file and gives its pages back.
  void close();
  /// Gives the cached pages back (of a mapped file, those it holds); later
  /// reads fetch them again (a failed allocation then names the file by the
  /// name given to open).
  void releasePages();
  bool isOpen() const { return file_.isOpen() || whole_; }
  /// Size of the file when it was opened.
  std::int64_t size() const { return size_; }

  /// Copies `count` bytes from `position`; false when the file ends (or a read
  /// fails) before that many bytes.
  bool readAt(std::int64_t position, void* out, std::size_t count);

  /// The `count` bytes at `position` in place when they lie within one page
  /// (valid until the next read); nullptr otherwise (use readAt then).
  const unsigned char* view(std::int64_t position, std::size_t count) {
    if (whole_) return wholeView(position, count);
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
    if (whole_) {
      if (position < size_) __builtin_prefetch(whole_ + position);
      return;
    }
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
  const unsigned char* wholeView(std::int64_t position, std::size_t count) {
    if (position < 0 || position > size_ || count > static_cast<std::size_t>(size_ - position)) return nullptr;
    touch(position);
    if (count > 1) touch(position + static_cast<std::int64_t>(count) - 1);
    return reinterpret_cast<const unsigned char*>(whole_ + position);
  }
  // Notes a touch of the mapping's page at `position`.
  void touch(std::int64_t position) {
    auto index = static_cast<std::size_t>(position) / kPageSize;
    std::uint64_t bit = std::uint64_t{1} << (index % 64);
    std::uint64_t& word = touched_[index / 64];
    if (word & bit) return;
    word |= bit;
    if (++touchedCount_ > kMappedPagesKept) forgetMappedPages();
  }
  void forgetMappedPages();
  // Words of touched_: a bit for each page.
  std::size_t touchedWords() const { return pageCount_ / 64 + 1; }
  const char* page(std::size_t index, std::size_t& length);
  [[noreturn]] void failRead(int error) const;
  const unsigned char* viewAnyhow(std::int64_t position, std::size_t count);
  void allocatePages();
  std::size_t takeSlot();
  bool fillWindow();

  platform::File file_;
  platform::MappedFile mapping_;
  const char* whole_ = nullptr;  // the mapping, nullptr when the file is read in pages
  std::uint64_t* touched_ = nullptr;  // a bit for each page of the mapping touched
  std::size_t touchedCount_ = 0;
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
