#include "gedcom/lines.h"

#include <cstring>
#include <string>

#include "gedcom/paged_file.h"

namespace gedcom {
namespace {

constexpr const char* kTagTable =
    "NAME SEX BIRT DATE PLAC DEAT MARR HUSB WIFE CHIL FAMC FAMS BAPL ENDL TEMP REFN BURI CHR";

struct TablePosition {
  int position;
  std::int16_t code;
};

// Only the start of an entry gives a code; BAPL, ENDL, TEMP, REFN give none.
constexpr TablePosition kTagPositions[] = {
    {0, kTagName},  {5, kTagSex},   {9, kTagBirt},  {14, kTagDate}, {19, kTagPlac},
    {24, kTagDeat}, {29, kTagMarr}, {34, kTagHusb}, {39, kTagWife}, {44, kTagChil},
    {49, kTagFamc}, {54, kTagFams}, {79, kTagBuri}, {84, kTagChr},
};

// Whether the `length` characters at `text` contain `needle`; for the few
// short lines the trailer test looks at, cheaper than a library search.
bool contains(const char* text, std::size_t length, const char* needle) {
  for (std::size_t at = 0; at < length; ++at) {
    std::size_t i = 0;
    while (needle[i] && at + i < length && text[at + i] == needle[i]) ++i;
    if (!needle[i]) return true;
  }
  return false;
}

// The text of the line is looked at up to its first NUL.
bool isTrailer(const char* line, int count) {
  return isTrailerLine(line, strnlen(line, kTrailerCount), static_cast<std::size_t>(count));
}

constexpr int kTagTableLength = static_cast<int>(std::char_traits<char>::length(kTagTable));

// A tag of one to four letters or digits packed into a number, zero padded.
constexpr std::uint32_t packTag(const char* tag, int length) {
  std::uint32_t key = 0;
  for (int i = 0; i < 4; ++i) key = key << 8 | (i < length ? static_cast<unsigned char>(tag[i]) : 0u);
  return key;
}

constexpr std::int16_t codeAtPosition(int position) {
  for (const auto& entry : kTagPositions) {
    if (entry.position == position) return entry.code;
  }
  return kTagNone;
}

struct TagKey {
  std::uint32_t key;
  std::int16_t code;
};

// Every tag that gets a code: the text of one to four characters of the table
// whose first occurrence there starts an entry with a code. A tag is looked up
// in this small hash table instead of being searched for in the table text.
struct TagKeys {
  static constexpr int kSlots = 128;  // more than twice the texts with a code
  TagKey slots[kSlots] = {};

  static constexpr int slotOf(std::uint32_t key) { return static_cast<int>((key * 0x9E3779B1u) >> 25); }

  constexpr TagKeys() {
    for (int start = 0; start < kTagTableLength; ++start) {
      for (int length = 1; length <= 4 && start + length <= kTagTableLength; ++length) {
        if (!isTagText(kTagTable + start, length) || firstOccurrence(kTagTable + start, length) != start) continue;
        std::int16_t code = codeAtPosition(start);
        if (code == kTagNone) continue;
        std::uint32_t key = packTag(kTagTable + start, length);
        int slot = slotOf(key);
        while (slots[slot].key != 0) slot = (slot + 1) % kSlots;
        slots[slot] = TagKey{key, code};
      }
    }
  }

  constexpr std::int16_t find(std::uint32_t key) const {
    for (int slot = slotOf(key);; slot = (slot + 1) % kSlots) {
      if (slots[slot].key == key) return slots[slot].code;
      if (slots[slot].key == 0) return kTagNone;
    }
  }

  static constexpr bool isTagText(const char* text, int length) {
    for (int i = 0; i < length; ++i) {
      if (!isLetterOrDigit(text[i])) return false;
    }
    return true;
  }

  static constexpr int firstOccurrence(const char* tag, int length) {
    for (int i = 0; i + length <= kTagTableLength; ++i) {
      int same = 0;
      while (same < length && kTagTable[i + same] == tag[same]) ++same;
      if (same == length) return i;
    }
    return -1;
  }
};

constexpr TagKeys kTagKeys;

// The characters of a tag (letters and digits), looked up by byte value.
struct TagCharacters {
  bool has[256] = {};
  constexpr TagCharacters() {
    for (int c = 0; c < 256; ++c) has[c] = isLetterOrDigit(static_cast<char>(c));
  }
};

constexpr TagCharacters kTagCharacters;

template <class Source>
bool readLineFrom(Source& file, char* buffer, int limit) {
  int count = file.readLine(buffer, limit);
  if (count == 0) return false;
  if (buffer[count - 1] == '\n') {
    buffer[count - 1] = '\0';
  } else if (count == limit - 1) {
    // Over-long line: its tail has no level and would end the record being read.
    file.skipLine();
  }
  return !isTrailer(buffer, count);
}

}  // namespace

bool gedReadLine(platform::File& file, char* buffer, int limit) {
  return readLineFrom(file, buffer, limit);
}

bool gedReadLine(PagedFile& file, char* buffer, int limit) {
  return readLineFrom(file, buffer, limit);
}

bool gedLineCopied(PagedFile& file, char* buffer, int limit, const char*& begin, const char*& end) {
  bool more = readLineFrom(file, buffer, limit);
  begin = buffer;
  end = buffer + std::strlen(buffer);
  return more;
}

bool hasTrailerText(const char* text, std::size_t length) {
  // "TRLR" first, four bytes at a time: short lines without it are common
  // ("1 BIRT"), lines with it rare.
  std::uint32_t trailer = 0;
  std::memcpy(&trailer, "TRLR", 4);
  for (std::size_t at = 0; at + 4 <= length; ++at) {
    std::uint32_t word = 0;
    std::memcpy(&word, text + at, 4);
    if (word == trailer) return contains(text, length, "0 ");
  }
  return false;
}

std::int16_t gedLevelIn(const char*& cursor, const char* end, bool advance) {
  const char* p = cursor;
  // Most lines start with a level of one digit other than 0 and a blank.
  if (end - p >= 2 && p[0] >= '1' && p[0] <= '9' && p[1] == ' ') {
    auto level = static_cast<std::int16_t>(p[0] - '0');
    if (advance) {
      p += 2;
      while (p < end && isBlank(*p)) ++p;
      cursor = p;
    }
    return level;
  }
  // Then record headers: "0 @X1@ TYPE" needs both '@'s after the level.
  if (end - p >= 2 && p[0] == '0' && p[1] == ' ') {
    const char* at = findChar(p + 2, end, '@');
    if (at == end || findChar(at + 1, end, '@') == end) return -1;
    if (advance) {
      p += 2;
      while (p < end && isBlank(*p)) ++p;
      cursor = p;
    }
    return 0;
  }
  while (p < end && isBlank(*p)) ++p;
  if (p == end || !isDigit(*p)) return -1;
  const char* digits = p;
  int level = 0;
  for (; p < end && isDigit(*p); ++p) {
    // Absurdly large levels stay large rather than wrapping to 0 or below.
    if (level < 32767) level = level * 10 + (*p - '0');
  }
  if (level > 32767) level = 32767;
  if (level == 0) {
    const char* at = findChar(digits, end, '@');
    if (at == end || findChar(at + 1, end, '@') == end) return -1;
  }
  if (advance) {
    while (p < end && isBlank(*p)) ++p;
    cursor = p;
  }
  return static_cast<std::int16_t>(level);
}

std::int16_t gedLevel(const char*& cursor, bool advance) {
  return gedLevelIn(cursor, cursor + std::strlen(cursor), advance);
}

const char* gedValueIn(const char* line, const char* end) {
  const char* p = line;
  while (p < end && isBlank(*p)) ++p;
  while (p < end && isDigit(*p)) ++p;
  while (p < end && isBlank(*p)) ++p;
  while (p < end && isLetterOrDigit(*p)) ++p;
  while (p < end && isBlank(*p)) ++p;
  return p;
}

const char* gedValue(const char* line) { return gedValueIn(line, line + std::strlen(line)); }

char* gedValue(char* line) {
  return line + (gedValue(static_cast<const char*>(line)) - line);
}

std::int16_t gedTagCode(const char* tagStart) {
  // Entries are at most 4 letters between blanks, so no longer tag is found.
  const auto* p = reinterpret_cast<const unsigned char*>(tagStart);
  if (!kTagCharacters.has[p[0]]) return kTagNone;
  std::uint32_t key = std::uint32_t{p[0]} << 24;
  if (!kTagCharacters.has[p[1]]) return kTagKeys.find(key);
  key |= std::uint32_t{p[1]} << 16;
  if (!kTagCharacters.has[p[2]]) return kTagKeys.find(key);
  key |= std::uint32_t{p[2]} << 8;
  if (!kTagCharacters.has[p[3]]) return kTagKeys.find(key);
  key |= p[3];
  if (kTagCharacters.has[p[4]]) return kTagNone;
  return kTagKeys.find(key);
}

namespace {

// Whether a line can be a record header (its level starts with '0') or the
// trailer (short, with "TRLR"): the lines that must be read; all others are passed.
bool mayStartRecordOrEnd(const char* text, std::size_t length) {
  // Most lines are longer than a trailer and begin with a digit other than 0.
  if (length + 1 > kTrailerCount && text[0] != '0' && !isBlank(text[0])) return false;
  if (length + 1 <= kTrailerCount) {
    for (std::size_t i = 0; i + 4 <= length; ++i) {
      if (std::memcmp(text + i, "TRLR", 4) == 0) return true;
    }
  }
  std::size_t i = 0;
  while (i < length && isBlank(text[i])) ++i;
  return i < length && text[i] == '0';
}

}  // namespace

std::optional<std::int32_t> RecordLineScanner::next(char* buffer) {
  for (;;) {
    platform::LineView line;
    std::int32_t position = 0;
    // Lines are looked at where they lie; only those that may matter are copied.
    if (platform::lineInPlace(file_, kBuildLineLimit - 1, false, line)) {
      if (!mayStartRecordOrEnd(line.text, line.length)) continue;
      position = file_.tell() - static_cast<std::int32_t>(line.taken);
      std::memcpy(buffer, line.text, line.length);
      buffer[line.length] = '\0';
      if (isTrailerLine(buffer, strnlen(buffer, kTrailerCount), line.length + 1)) return std::nullopt;
    } else {
      position = file_.tell();
      if (!gedReadLine(file_, buffer, kBuildLineLimit)) return std::nullopt;
    }
    const char* cursor = buffer;
    if (gedLevel(cursor, false) == 0) return position;
  }
}

}  // namespace gedcom
