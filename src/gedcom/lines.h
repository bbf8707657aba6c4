// GEDCOM lines: reading one line while remembering where it began, spotting
// the trailer, and taking a line apart into level, tag code and value (its
// cross-reference: tag_key.h). Nothing here allocates; every call works on
// the caller's buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/file.h"
#include "platform/line_rule.h"

namespace gedcom {

class PagedFile;

/// Line limits (buffer sizes, terminator included) of the builder and the decoders.
constexpr int kBuildLineLimit = 255;
constexpr int kRecordLineLimit = 256;
/// Longest cross-reference kept (the index name field) and longest tag looked up.
constexpr int kXrefMaxLength = 19;
constexpr int kTagMaxLength = 25;

/// Codes of the tag table; codes 12 to 14 are never produced.
enum TagCode : std::int16_t {
  kTagNone = -1,
  kTagName = 0,
  kTagSex = 1,
  kTagBirt = 2,
  kTagDate = 3,
  kTagPlac = 4,
  kTagDeat = 5,
  kTagMarr = 6,
  kTagHusb = 7,
  kTagWife = 8,
  kTagChil = 9,
  kTagFamc = 10,
  kTagFams = 11,
  kTagBuri = 15,
  kTagChr = 16,
};

/// Character classes, fixed and independent of any locale.
constexpr bool isBlank(char c) { return c == ' ' || (c >= 9 && c <= 13); }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool isLetterOrDigit(char c) { return isLetter(c) || isDigit(c); }

/// The first `c` in [p, end), or `end`; lines are short, so a plain loop
/// beats a library call.
inline const char* findChar(const char* p, const char* end, char c) {
  while (p < end && *p != c) ++p;
  return p;
}

/// Reads one line of at most limit - 1 characters into `buffer` (without its
/// line end; the tail of a longer line is skipped). False at end of file and
/// at the trailer line.
bool gedReadLine(platform::File& file, char* buffer, int limit);
bool gedReadLine(PagedFile& file, char* buffer, int limit);

/// Level of the line at `cursor` (-1 when there is none, or a level-0 line has
/// no cross-reference); with `advance` the cursor moves to the following token.
std::int16_t gedLevel(const char*& cursor, bool advance);

/// Where the value of `line` begins (at its terminator when there is none).
const char* gedValue(const char* line);
char* gedValue(char* line);

/// Code of the tag at `tagStart` from the tag table, or -1.
std::int16_t gedTagCode(const char* tagStart);

/// The same two on a line given by its bounds: the text from `line` up to
/// `end`, which is never read (where a copied line has its terminator).
std::int16_t gedLevelIn(const char*& cursor, const char* end, bool advance);
const char* gedValueIn(const char* line, const char* end);

/// The level of a line inside a record, with the cursor moved to its tag for
/// levels from 1: as gedLevelIn, except that a line of level 0 may give 0
/// where gedLevelIn gives -1 (no cross-reference); both end a record.
inline std::int16_t gedLevelWithin(const char*& cursor, const char* end) {
  const char* p = cursor;
  if (end - p >= 2 && p[1] == ' ') {
    if (p[0] >= '1' && p[0] <= '9') {
      auto level = static_cast<std::int16_t>(p[0] - '0');
      p += 2;
      while (p < end && isBlank(*p)) ++p;
      cursor = p;
      return level;
    }
    if (p[0] == '0') return 0;
  }
  return gedLevelIn(cursor, end, true);
}

/// The value of a line whose tag begins at `tag` (past the level and the
/// blanks after it): where gedValueIn finds it.
inline const char* gedValueAfterTag(const char* tag, const char* end) {
  const char* p = tag;
  while (p < end && isLetterOrDigit(*p)) ++p;
  while (p < end && isBlank(*p)) ++p;
  return p;
}

/// Longest count (line end included) of a trailer line.
constexpr std::size_t kTrailerCount = 7;
/// Whether the `length` characters at `text` hold both "0 " and "TRLR".
bool hasTrailerText(const char* text, std::size_t length);
/// Whether a line is the trailer: `length` characters of text, and `count`
/// what a line read stored of it (its line end included).
inline bool isTrailerLine(const char* text, std::size_t length, std::size_t count) {
  return count <= kTrailerCount && hasTrailerText(text, length);
}

/// gedReadLine into `buffer`, with the text's bounds: the way of the lines
/// that gedLineInPlace cannot look at in place.
bool gedLineCopied(PagedFile& file, char* buffer, int limit, const char*& begin, const char*& end);

/// The next line as gedReadLine gives it, looked at where it lies in the
/// window of `file` when a line end ends it there within limit - 1
/// characters and no NUL comes before; otherwise copied into `buffer`
/// (`limit` bytes) by gedReadLine. Its text is then [begin, end), valid until
/// the next read. False at end of file and at the trailer line.
template <class Source>
inline bool gedLineInPlace(Source& file, char* buffer, int limit, const char*& begin, const char*& end) {
  platform::LineView line;
  if (platform::lineInPlace(file, static_cast<std::size_t>(limit - 1), true, line)) {
    begin = line.text;
    end = line.text + line.length;
    return !isTrailerLine(line.text, line.length, line.length + 1);
  }
  return gedLineCopied(file, buffer, limit, begin, end);
}

/// The record headers (level-0 lines with a cross-reference) of a file read
/// from its start, with the positions at which they begin. Lines that cannot
/// be a header or the trailer are passed where they lie in the file's read
/// buffer; only the others are copied. The file is read only through the
/// scanner meanwhile.
class RecordLineScanner {
 public:
  /// The read buffer the file is best opened with: large reads, and room for
  /// a line carried over to the buffer's front.
  static constexpr std::size_t kReadBufferSize = 128 * 1024;

  explicit RecordLineScanner(platform::File& file) : file_(file) {}

  /// The next record header into `buffer` (kBuildLineLimit bytes, as
  /// gedReadLine reads it) and the position of its line; nothing at end of
  /// file or at the trailer.
  std::optional<std::int32_t> next(char* buffer);

 private:
  platform::File& file_;
};

}  // namespace gedcom
