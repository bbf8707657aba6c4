#include "gedcom/index_entries.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "gedcom/tag_chains.h"
#include "platform/fatal.h"

namespace gedcom {
namespace {

// Whether the text `text` contains `needle`; record types are a few
// characters, where a plain loop beats a library search.
bool hasText(const char* text, const char* needle) {
  for (; *text; ++text) {
    int i = 0;
    while (needle[i] && text[i] == needle[i]) ++i;
    if (!needle[i]) return true;
  }
  return false;
}

// Whether the type text after a record's cross-reference names an individual
// and a family. Nearly every type is just " INDI" or " FAM", which holds the
// one name and not the other; only the rest are searched.
void recordKinds(const char* type, bool& individual, bool& family) {
  if (std::strcmp(type, " INDI") == 0) {
    individual = true;
    family = false;
  } else if (std::strcmp(type, " FAM") == 0) {
    individual = false;
    family = true;
  } else {
    individual = hasText(type, "INDI");
    family = hasText(type, "FAM");
  }
}

}  // namespace

RecordHeader recordHeaderOf(const char* line) {
  // Two '@'s: tag between, type after.
  LineXref xref = lineXref(line, line + std::strlen(line));
  RecordHeader header{xref.key, false, false};
  recordKinds(xref.end + 1, header.individual, header.family);
  return header;
}

void encodeRinEntry(const TagKey& key, std::int32_t position, unsigned char (&out)[kRinRecordSize]) {
  RinRecord entry = {};
  std::memcpy(entry.name, key.name, sizeof entry.name);
  entry.offset = position;
  encodeRinRecord(entry, out);
}

HashTagRecord tagRecordOf(const TagKey& key, std::int32_t position, std::int32_t number) {
  HashTagRecord record = {};
  std::memcpy(record.name, key.name, sizeof record.name);
  record.offset = position;
  record.next = 0;
  record.number = number;
  return record;
}

void failIndexMemory(const char* gedcomPath) {
  platform::fatal(-1, stderr, "Unable to allocate memory to index %s\n", gedcomPath);
}

bool changedSince(const char* gedcomPath, const platform::FileStatus& before) {
  auto after = platform::fileStatus(gedcomPath);
  if (!after) platform::fatalReadError(gedcomPath, errno);
  return after->modifiedNs != before.modifiedNs || after->size != before.size;
}

NumberedTagsSeen::Outcome NumberedTagsSeen::note(const TagKey& key) {
  std::uint32_t prefix = 0;
  std::uint32_t number = 0;
  if (!numberedTag(key, prefix, number) || number >= kNumberLimit) return Outcome::kNotHere;
  int i = 0;
  while (i < used_ && maps_[i].prefix != prefix) ++i;
  if (i == used_) {
    if (used_ == kMaps) return Outcome::kNotHere;
    maps_[used_++].prefix = prefix;
  }
  Map& map = maps_[i];
  if (!cover(map, number)) return Outcome::kNoMemory;
  std::uint64_t& word = map.bits[number / 64];
  std::uint64_t bit = std::uint64_t{1} << (number % 64);
  if (word & bit) return Outcome::kSeen;
  word |= bit;
  return Outcome::kNew;
}

// Grows the map of `map` (doubling) to hold the bit of `number`.
bool NumberedTagsSeen::cover(Map& map, std::uint32_t number) {
  std::size_t needed = number / 64 + 1;
  if (needed <= map.words) return true;
  std::size_t words = map.words ? map.words : 64;
  while (words < needed) words *= 2;
  auto* grown = static_cast<std::uint64_t*>(platform::allocate(words * sizeof(std::uint64_t)));
  if (!grown) return false;
  std::memset(grown, 0, words * sizeof(std::uint64_t));
  if (map.bits) std::memcpy(grown, map.bits, map.words * sizeof(std::uint64_t));
  platform::release(map.bits);
  map.bits = grown;
  map.words = words;
  return true;
}

}  // namespace gedcom
