// GEDCOM lines: reading one line while remembering where it began, spotting
// the trailer, and taking a line apart into level, cross-reference, tag code
// and value. Nothing here allocates; every call works on the caller's buffer.
#pragma once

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

/// Reads lines (limit 255) up to the next record header (a level-0 line with a
/// cross-reference); false at end of file or at the trailer.
bool nextRecordLine(platform::File& file, char* buffer);

}  // namespace gedcom
