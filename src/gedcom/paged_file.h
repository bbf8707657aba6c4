// A read-only file seen through a cache of large pages, for the many small
// random reads of record lookups: a read that hits the cache costs no system
// call, and a text cursor reads lines with the program's one line rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/file.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace gedcom {

/// The first LF, CR or NUL among the `size` bytes at `data`, or nullptr.
inline const char* findLineStop(const char* data, std::size_t size) {
  std::size_t i = 0;
#ifdef __SSE2__
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const __m128i carriageReturn = _mm_set1_epi8('\r');
  const __m128i nul = _mm_setzero_si128();
  for (; i + 16 <= size; i += 16) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, lineFeed), _mm_cmpeq_epi8(block, carriageReturn)),
                                 _mm_cmpeq_epi8(block, nul));
    int mask = _mm_movemask_epi8(stops);
    if (mask != 0) return data + i + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  for (; i < size; ++i) {
    char c = data[i];
    if (c == '\n' || c == '\r' || c == '\0') return data + i;
  }
  return nullptr;
}

class PagedFile {
 public:
  static constexpr std::size_t kPageSize = 64 * 1024;

  PagedFile() = default;
  ~PagedFile();
  PagedFile(const PagedFile&) = delete;
  PagedFile& operator=(const PagedFile&) = delete;

  /// Opens `name` for reading with `mode`, keeping at most `maxPages` pages in
  /// memory; false (errno set) when the file cannot be opened.
  bool open(const char* name, const char* mode, std::size_t maxPages);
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
  /// Next byte at the cursor, or -1 at end of file.
  int get() {
    if (cursor_ != windowEnd_) return static_cast<unsigned char>(*cursor_++);
    return refill();
  }
  /// Bounded line read with the one line rule (as platform::File::readLine).
  int readLine(char* buffer, int limit) {
    // Most lines lie whole in the window and end in a LF.
    if (limit > 1 && cursor_ != windowEnd_) {
      std::size_t available = static_cast<std::size_t>(windowEnd_ - cursor_);
      std::size_t span = available < static_cast<std::size_t>(limit - 1) ? available : static_cast<std::size_t>(limit - 1);
      const char* lineEnd = platform::findLineEnd(cursor_, span);
      if (lineEnd && *lineEnd == '\n') {
        auto count = static_cast<std::size_t>(lineEnd - cursor_) + 1;
        std::memcpy(buffer, cursor_, count);
        buffer[count] = '\0';
        cursor_ = lineEnd + 1;
        return static_cast<int>(count);
      }
    }
    return readLineAnyhow(buffer, limit);
  }
  /// Skips the rest of the current line, its end included.
  void skipLine();
  /// The line at the cursor where it lies in the cache, without copying it:
  /// when it ends within `limit - 1` bytes, holds no NUL byte, and a CR that
  /// ends it has the byte after it in the cache too. Then `text` and `length`
  /// give it without its line end, and the cursor moves past that, as a
  /// readLine with `limit` would; otherwise false, and nothing moves.
  bool lineInPlace(int limit, const char*& text, std::size_t& length) {
    if (limit < 2 || (cursor_ == windowEnd_ && !fillWindow())) return false;
    auto available = static_cast<std::size_t>(windowEnd_ - cursor_);
    auto room = static_cast<std::size_t>(limit - 1);
    const char* stop = findLineStop(cursor_, available < room ? available : room);
    if (!stop || *stop == '\0') return false;
    const char* after = stop + 1;
    if (*stop == '\r') {
      if (after == windowEnd_) return false;  // a LF that belongs to it may be on the next page
      if (*after == '\n') ++after;
    }
    text = cursor_;
    length = static_cast<std::size_t>(stop - cursor_);
    cursor_ = after;
    return true;
  }

 private:
  const char* page(std::size_t index, std::size_t& length);
  const unsigned char* viewAnyhow(std::int64_t position, std::size_t count);
  void allocatePages();
  std::size_t takeSlot();
  int refill();
  int readLineAnyhow(char* buffer, int limit);
  void ungetByte() { --cursor_; }
  bool fillWindow();
  void passLineFeed();

  platform::File file_;
  std::int64_t size_ = 0;
  std::size_t pageCount_ = 0;
  std::size_t slotCount_ = 0;
  std::size_t slotsUsed_ = 0;
  char* memory_ = nullptr;             // slotCount_ pages, nullptr after releasePages
  const char* name_ = nullptr;          // for the message of a failed allocation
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
