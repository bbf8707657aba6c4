#include "gedcom/index_check.h"

#include <cstdio>
#include <cstring>

#include "gedcom/hash.h"
#include "gedcom/index_format.h"
#include "gedcom/lines.h"
#include "gedcom/paged_file.h"
#include "gedcom/state.h"
#include "gedcom/tag_chains.h"
#include "platform/fatal.h"

namespace gedcom {
namespace {

[[noreturn]] void indexMismatch() {
  const GedcomState& s = moduleState();
  platform::fatal(-1, stderr,
                  "The index files %s, %s and %s do not match %s. Delete them to have them rebuilt. Aborting\n",
                  s.tagIndexName, s.rinName, s.mrinName, s.gedcomName);
}

// Whether entry `number` of a rin or mrin file carries the tag `key`.
bool entryNamed(PagedFile& file, std::int32_t count, std::int32_t number, const TagKey& key) {
  if (number < 1 || number > count) return false;
  std::int64_t position = rinRecordPosition(number);
  unsigned char scratch[kRinRecordSize];
  const unsigned char* bytes = file.bytesAt(position, kRinRecordSize, scratch);
  if (!bytes) return false;
  return key.isStoredAt(bytes);
}

// The shortest record line that counts: "0@@FAM" or "0@@INDI" and a line end,
// which the last line may lack.
constexpr std::int64_t kShortestRecord = 7;

}  // namespace

void checkRecordCounts() {
  const GedcomState& s = moduleState();
  // A damaged count would also have the run create and mirror a placement
  // entry for every one of them.
  std::int64_t room = (s.gedcomFile.size() + 1) / kShortestRecord;
  if (s.rinMax > room || s.maxMrin > room) indexMismatch();
}

void checkRecordHeader(bool read, const char* line, const char* end, const char* name) {
  if (!read) indexMismatch();
  // gedLevelIn would give 0: blanks, digits that are all '0', and two '@'s
  // after them, the cross-reference between the two.
  const char* p = line;
  while (p < end && isBlank(*p)) ++p;
  if (p == end || *p != '0') indexMismatch();
  while (p < end && *p == '0') ++p;
  if (p < end && isDigit(*p)) indexMismatch();
  LineXref xref = lineXref(p, end);
  if (!xref.found || xref.end == end || !xref.key.isStoredAt(name)) indexMismatch();
}

void checkReferenceNumber(std::int32_t number, const TagKey& key) {
  GedcomState& s = moduleState();
  // A record counted as both individual and family carries its MRIN.
  if (!entryNamed(s.rinFile, s.rinMax, number, key) && !entryNamed(s.mrinFile, s.maxMrin, number, key)) {
    indexMismatch();
  }
}

void checkMissedReference(const TagKey& key) {
  GedcomState& s = moduleState();
  std::int32_t bucket = key.bucket();
  std::int32_t head = getHashPointer(bucket);
  if (head == 0) return;
  std::int64_t position = tagRecordPosition(head);
  for (std::int64_t steps = chainStepLimit(s.tagIndexFile); steps > 0; --steps) {
    unsigned char bytes[kTagRecordSize];
    if (!s.tagIndexFile.readAt(position, bytes, sizeof bytes)) indexMismatch();
    HashTagRecord record;
    decodeTagRecord(bytes, record);
    if (tagBucket(record.name) != bucket) indexMismatch();
    if (record.next == 0) return;
    if (!startsTagRecord(record.next)) indexMismatch();
    position = record.next;
  }
  indexMismatch();  // the chain goes round in a loop
}

}  // namespace gedcom
