// Cross-references as the index keeps them: taken from a line, compared with
// the names the index files store, and put in their bucket of the tag index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gedcom/hash.h"
#include "gedcom/index_format.h"
#include "gedcom/lines.h"
#include "platform/bytes.h"

namespace gedcom {

/// A tag (a cross-reference without its '@'s) as the index compares it: at
/// most 19 characters, NUL padded to the width of a stored name, so that
/// equal tags have equal bytes.
struct TagKey {
  char name[kRecordNameSize];

  /// Characters of the tag (at most 19).
  std::size_t length() const { return platform::zeroAt(name, kXrefMaxLength); }

  /// Whether the two keys are the same tag.
  bool operator==(const TagKey& other) const {
    std::uint64_t a0, a1, b0, b1;
    std::uint32_t a2, b2;
    std::memcpy(&a0, name, 8);
    std::memcpy(&a1, name + 8, 8);
    std::memcpy(&a2, name + 16, 4);
    std::memcpy(&b0, other.name, 8);
    std::memcpy(&b1, other.name + 8, 8);
    std::memcpy(&b2, other.name + 16, 4);
    return ((a0 ^ b0) | (a1 ^ b1) | (a2 ^ b2)) == 0;
  }

  /// Whether the name stored at `stored` (as an index file holds it: ended by
  /// a NUL or after 19 characters, whatever follows) is this tag.
  bool isStoredAt(const char* stored) const {
    // Names are short: a plain loop beats a library call.
    for (int i = 0; i < kXrefMaxLength; ++i) {
      if (stored[i] != name[i]) return false;
      if (stored[i] == '\0') return true;
    }
    return true;
  }
  bool isStoredAt(const unsigned char* stored) const { return isStoredAt(reinterpret_cast<const char*>(stored)); }

  /// The bucket of the tag index whose chain holds the tag.
  std::int32_t bucket() const { return tagBucket(name, length()); }
};

/// The key of the `length` characters at `text` (cut at 19, as the builder cuts them).
inline TagKey tagKeyOf(const char* text, std::size_t length) {
  TagKey key = {};
  std::memcpy(key.name, text, length < kXrefMaxLength ? length : kXrefMaxLength);
  return key;
}
/// The key of the text `tag` up to its NUL (cut at 19).
inline TagKey tagKeyOf(const char* tag) { return tagKeyOf(tag, strnlen(tag, kXrefMaxLength)); }

/// Where a line's cross-reference lies, and its key.
struct LineXref {
  bool found;       // the line has an '@'
  const char* end;  // the '@' that ends the cross-reference, or the line's end
  TagKey key;       // empty when there is no '@'
};

/// The cross-reference of the line from `line` up to `end` (never read): the
/// text after its first '@' up to the next '@' or the line's end, its first
/// 19 characters kept.
inline LineXref lineXref(const char* line, const char* end) {
  const char* at = findChar(line, end, '@');
  if (at == end) return LineXref{false, end, {}};
  const char* start = at + 1;
  const char* close = findChar(start, end, '@');
  return LineXref{true, close, tagKeyOf(start, static_cast<std::size_t>(close - start))};
}

}  // namespace gedcom
