// The lines of a record as the decoders read them (internal to the module):
// each line is looked at where it lies in the page cache of the GEDCOM file,
// and only a line that does not lie there plainly (it crosses a page, holds
// a NUL, is over-long, ends the file) is copied, by gedReadLine, into the
// caller's buffer. Either way the decoders see what gedReadLine would give:
// the text up to the first NUL or the line end, and the same end of reading.
#pragma once

#include <cstddef>
#include <cstring>

#include "gedcom/lines.h"
#include "gedcom/paged_file.h"
#include "gedcom/records.h"

namespace gedcom {

class RecordLines {
 public:
  /// Lines of `file` read with `limit` (as gedReadLine); `buffer` holds `limit` bytes.
  RecordLines(PagedFile& file, char* buffer, int limit) : file_(file), buffer_(buffer), limit_(limit) {}

  /// Reads the next line, as gedReadLine does (false at end of file and at
  /// the trailer); its text is then [begin(), end()), valid until the next read.
  bool next() {
    bool read = gedLineInPlace(file_, buffer_, limit_, begin_, end_);
    if (read && watcher_) watcher_->line(begin_, end_);
    return read;
  }

  /// Every line read from now on is shown to `watcher` as well.
  void watch(RecordLineVisitor* watcher) { watcher_ = watcher; }

  const char* begin() const { return begin_; }
  const char* end() const { return end_; }
  /// The line's text as a C string (in the buffer when it was not there).
  const char* text() {
    if (begin_ != buffer_) {
      auto length = static_cast<std::size_t>(end_ - begin_);
      std::memcpy(buffer_, begin_, length);
      buffer_[length] = '\0';
      begin_ = buffer_;
      end_ = buffer_ + length;
    }
    return buffer_;
  }

 private:
  PagedFile& file_;
  char* buffer_;
  int limit_;
  const char* begin_ = nullptr;
  const char* end_ = nullptr;
  RecordLineVisitor* watcher_ = nullptr;
};

}  // namespace gedcom
