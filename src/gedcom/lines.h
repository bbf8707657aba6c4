// GEDCOM lines: reading one line while remembering where it began, spotting
// the trailer, and taking a line apart into level, cross-reference, tag code
// and value. Nothing here allocates; every call works on the caller's buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file.h"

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

/// Byte position at which the line last read by gedReadLine begins.
std::int32_t lastLinePos();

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

/// Copies the cross-reference of `line` (at most 19 characters, without its
/// '@'s) into `out` (20 bytes); false and an empty `out` when there is no '@'.
bool gedXref(const char* line, char* out);

/// The same three on a line given by its bounds: the text from `line` up to
/// `end`, which is never read (where a copied line has its terminator).
std::int16_t gedLevelIn(const char*& cursor, const char* end, bool advance);
const char* gedValueIn(const char* line, const char* end);
/// Where the cross-reference of the line begins and how long it is (cut at
/// 19 characters); false when the line has no '@'.
bool gedXrefIn(const char* line, const char* end, const char*& start, std::size_t& length);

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

/// The record headers of a file read from its start, as nextRecordLine finds
/// them one after the other, but looking at the lines where they lie in a
/// block read from the file: lines that cannot be a header or the trailer
/// are passed many at a time, and only the others are copied. The file is
/// read only through the scanner meanwhile.
class RecordLineScanner {
 public:
  // More than the file's own buffer, so that reads of a block, after the
  // few bytes of a line carried over, go straight into it.
  static constexpr std::size_t kBlockSize = 72 * 1024;

  /// Reads `file` in blocks of `blockSize` bytes (512 to kBlockSize).
  explicit RecordLineScanner(platform::File& file, std::size_t blockSize = kBlockSize);

  /// As nextRecordLine: the next record header into `buffer`
  /// (kBuildLineLimit bytes), false at end of file or at the trailer.
  bool next(char* buffer);

 private:
  struct Line {
    const char* text;
    std::size_t length;  // of what the block holds of it, line end not included
    std::size_t after;   // block index after it
    bool complete;       // its line end is in the block
  };

  void passPlainLines();
  bool lineAt(Line& line);
  bool readLine(const Line& line, char* buffer) const;
  void skipRestOfLine();
  bool fill();

  platform::File& file_;
  std::size_t capacity_;
  std::size_t pos_ = 0;        // next unread byte of the block, where a line begins
  std::size_t end_ = 0;        // bytes held
  std::int64_t blockPos_ = 0;  // file position of the block's first byte
  bool atEnd_ = false;         // the file has nothing more
  bool skipping_ = false;      // the rest of an over-long line is still to be passed
  char block_[kBlockSize];
};

/// Reads lines (limit 255) up to the next record header (a level-0 line with a
/// cross-reference); false at end of file or at the trailer.
bool nextRecordLine(platform::File& file, char* buffer);

}  // namespace gedcom
