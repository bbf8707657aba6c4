/*
 * Serves reads of one file at any position, either from a read-only mapping of the whole file or,
 * where mapping fails, from a cache of fixed-size pages that gives up the least recently used one.
 * A non-null whole_ marks the mapped way, and the page tables stay null then. Positioned reads and
 * views go straight to the bytes. Sequential reading goes through a window, the part of the
 * current page around cursor_, which seek moves or drops and fillWindow sets up again. A file must
 * be opened before the other calls, and opening closes what was open before.
 */
#include "gedcom/paged_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "gedcom/allocation.h"
#include "platform/alloc.h"
#include "platform/fatal.h"
#include "platform/filestatus.h"

namespace gedcom {
namespace {

// Pages of a file of `size` bytes, the last one perhaps short.
std::size_t pagesOf(std::int64_t size) {
  // Rounds up, so an empty file has 0 pages and one byte past a full page adds another.
  return static_cast<std::size_t>((size + PagedFile::kPageSize - 1) / PagedFile::kPageSize);
}

}  // namespace

PagedFile::~PagedFile() { close(); }

bool PagedFile::open(const char* name, const char* mode, std::size_t maxPages) {
  close();
  noStatus_ = false;
  file_ = platform::File::open(name, mode);
  if (!file_) return false;
  auto status = platform::fileStatus(name);
  if (!status) {
    // Closing may change errno, which callers report together with noStatus_, so the error of the
    // status call is put back afterwards.
    int error = errno;
    file_.close();
    noStatus_ = true;
    errno = error;
    return false;
  }
  // Only the pointer is kept, for failure messages: the caller's string must outlive the open
  // file.
  name_ = name;
  size_ = status->size;
  pageCount_ = pagesOf(size_);
  slotCount_ = pageCount_ < maxPages ? pageCount_ : maxPages;
  // A file with content needs a slot even if maxPages is 0, since takeSlot must have one to hand
  // out.
  if (slotCount_ == 0 && pageCount_ > 0) slotCount_ = 1;
  if (pageCount_ > 0) {
    slotOfPage_ = allocateArray<std::int32_t>(pageCount_, name);
    // -1 means the page is in no slot.
    for (std::size_t i = 0; i < pageCount_; ++i) slotOfPage_[i] = -1;
    allocatePages();
    pageOfSlot_ = allocateArray<std::size_t>(slotCount_, name);
    lengthOfSlot_ = allocateArray<std::size_t>(slotCount_, name);
    lastUseOfSlot_ = allocateArray<std::uint64_t>(slotCount_, name);
  }
  return true;
}

bool PagedFile::openMapped(const char* name, std::size_t maxPages) {
  close();
  // The fallback has its own page tables and sets noStatus_ itself.
  if (!mapping_.map(name)) return open(name, "r", maxPages);
  noStatus_ = false;
  name_ = name;
  mapping_.setReadFailure(failureStream_, failureFormat_);
  whole_ = mapping_.data();
  size_ = mapping_.size();
  pageCount_ = pagesOf(size_);
  touched_ = allocateArray<std::uint64_t>(touchedWords(), name);
  std::memset(touched_, 0, touchedWords() * sizeof *touched_);
  return true;
}

void PagedFile::forgetMappedPages() {
  mapping_.forgetPages();
  std::memset(touched_, 0, touchedWords() * sizeof *touched_);
  touchedCount_ = 0;
}

void PagedFile::allocatePages() { memory_ = allocateArray<char>(slotCount_ * kPageSize, name_); }

void PagedFile::releasePages() {
  if (whole_) forgetMappedPages();
  // A mapped file stops here, having no page memory. Otherwise the tables stay and page()
  // allocates the memory again when next needed.
  if (!memory_) return;
  platform::release(memory_);
  memory_ = nullptr;
  for (std::size_t i = 0; i < pageCount_; ++i) slotOfPage_[i] = -1;
  slotsUsed_ = 0;
  // The position must be taken before the window pointers go, as they are part of it; reading then
  // resumes at the same place.
  windowPos_ = tell();
  window_ = cursor_ = windowEnd_ = nullptr;
}

void PagedFile::close() {
  file_.close();
  mapping_.unmap();
  whole_ = nullptr;
  platform::release(touched_);
  touched_ = nullptr;
  touchedCount_ = 0;
  platform::release(memory_);
  platform::release(slotOfPage_);
  platform::release(pageOfSlot_);
  platform::release(lengthOfSlot_);
  platform::release(lastUseOfSlot_);
  memory_ = nullptr;
  name_ = nullptr;
  slotOfPage_ = nullptr;
  pageOfSlot_ = nullptr;
  lengthOfSlot_ = nullptr;
  lastUseOfSlot_ = nullptr;
  size_ = 0;
  pageCount_ = slotCount_ = slotsUsed_ = 0;
  clock_ = 0;
  windowPos_ = 0;
  window_ = cursor_ = windowEnd_ = nullptr;
}

// Unused slots go first. After that the smallest stamp loses: with stamps 7, 3 and 9, slot 1 is
// reused.
std::size_t PagedFile::takeSlot() {
  if (slotsUsed_ < slotCount_) return slotsUsed_++;
  std::size_t oldest = 0;
  for (std::size_t s = 1; s < slotCount_; ++s) {
    if (lastUseOfSlot_[s] < lastUseOfSlot_[oldest]) oldest = s;
  }
  slotOfPage_[pageOfSlot_[oldest]] = -1;
  // The window lies in the slot about to be overwritten, so it shrinks to a bare position that
  // fillWindow can load again.
  if (window_ == memory_ + oldest * kPageSize) {
    windowPos_ = tell();
    window_ = cursor_ = windowEnd_ = nullptr;
  }
  return oldest;
}

// The pointer returned holds until the slot is reused or the pages are released. `index` must be
// below pageCount_, which callers check.
const char* PagedFile::page(std::size_t index, std::size_t& length) {
  std::int32_t slot = slotOfPage_[index];
  if (slot < 0) {
    if (!memory_) allocatePages();
    std::size_t s = takeSlot();
    char* data = memory_ + s * kPageSize;
    auto start = static_cast<std::int64_t>(index * kPageSize);
    std::size_t want = static_cast<std::size_t>(
        size_ - start < static_cast<std::int64_t>(kPageSize) ? size_ - start : kPageSize);
    // Whole pages are read at once, straight into the cache; positions are 32 bits.
    auto position = static_cast<std::int32_t>(start);
    // Cleared first so that a short read without a system error is told apart and reported as EIO.
    // A page starting at 2 GiB turns negative as a 32-bit position, and fails the same way.
    errno = 0;
    std::size_t got = position >= 0 ? file_.readAt(position, data, want) : 0;
    // Short of the size it had when opened, the file is not what it was.
    if (got != want) failRead(errno != 0 ? errno : EIO);
    pageOfSlot_[s] = index;
    lengthOfSlot_[s] = got;
    slot = static_cast<std::int32_t>(s);
    slotOfPage_[index] = slot;
  }
  // The clock grows with each use, so no two slots share a stamp.
  lastUseOfSlot_[slot] = ++clock_;
  length = lengthOfSlot_[slot];
  return memory_ + static_cast<std::size_t>(slot) * kPageSize;
}

void PagedFile::failRead(int error) const {
  platform::fatalBecause(error, failureStream_, failureFormat_, name_);
}

bool PagedFile::readAt(std::int64_t position, void* out, std::size_t count) {
  if (position < 0) return false;
  if (whole_) {
    const unsigned char* bytes = wholeView(position, count);
    if (bytes) std::memcpy(out, bytes, count);
    return bytes != nullptr;
  }
  auto* target = static_cast<char*>(out);
  // Each round copies up to the end of one page: 10 bytes starting 4 before a page end come as 4,
  // then 6. On false, `out` may already be partly filled.
  while (count > 0) {
    auto index = static_cast<std::size_t>(position / static_cast<std::int64_t>(kPageSize));
    if (index >= pageCount_) return false;
    std::size_t length = 0;
    const char* data = page(index, length);
    auto offset = static_cast<std::size_t>(position - static_cast<std::int64_t>(index * kPageSize));
    if (offset >= length) return false;
    std::size_t take = length - offset < count ? length - offset : count;
    std::memcpy(target, data + offset, take);
    target += take;
    position += static_cast<std::int64_t>(take);
    count -= take;
  }
  return true;
}

const unsigned char* PagedFile::viewAnyhow(std::int64_t position, std::size_t count) {
  if (whole_) return wholeView(position, count);
  if (position < 0) return nullptr;
  auto index = static_cast<std::size_t>(position / static_cast<std::int64_t>(kPageSize));
  if (index >= pageCount_) return nullptr;
  auto offset = static_cast<std::size_t>(position - static_cast<std::int64_t>(index * kPageSize));
  std::size_t length = 0;
  const char* data = page(index, length);
  // A view must lie in one page; a span crossing into the next gives null although the file holds
  // it, and needs a copying read such as readAt.
  if (offset + count > length) return nullptr;
  return reinterpret_cast<const unsigned char*>(data + offset);
}

bool PagedFile::seek(std::int32_t position) {
  if (position < 0) return false;
  // Inside the window only the cursor moves. Elsewhere the position is just noted, even past the
  // end, where fillWindow then returns false.
  if (window_ && position >= windowPos_ && position < windowPos_ + (windowEnd_ - window_)) {
    cursor_ = window_ + (position - windowPos_);
    return true;
  }
  windowPos_ = position;
  window_ = cursor_ = windowEnd_ = nullptr;
  return true;
}

// Makes the cursor stand inside a window; false at end of file.
bool PagedFile::fillWindow() {
  std::int64_t position = tell();
  // Set before the end-of-file tests, so a false return leaves the position unchanged.
  windowPos_ = position;
  window_ = cursor_ = windowEnd_ = nullptr;
  if (whole_) {
    if (position >= size_) return false;
    touch(position);
    // Rounds down to the page start: if pages had 4096 bytes, position 10000 would give a window
    // from 8192 with the cursor 1808 bytes in.
    windowPos_ = position / static_cast<std::int64_t>(kPageSize) * static_cast<std::int64_t>(kPageSize);
    window_ = whole_ + windowPos_;
    windowEnd_ = size_ - windowPos_ < static_cast<std::int64_t>(kPageSize) ? whole_ + size_ : window_ + kPageSize;
    cursor_ = whole_ + position;
    return true;
  }
  auto index = static_cast<std::size_t>(position / static_cast<std::int64_t>(kPageSize));
  if (position >= size_ || index >= pageCount_) return false;
  std::size_t length = 0;
  const char* data = page(index, length);
  auto offset = static_cast<std::size_t>(position - static_cast<std::int64_t>(index * kPageSize));
  if (offset >= length) return false;
  window_ = data;
  windowPos_ = static_cast<std::int64_t>(index * kPageSize);
  windowEnd_ = data + length;
  cursor_ = data + offset;
  return true;
}

}  // namespace gedcom

