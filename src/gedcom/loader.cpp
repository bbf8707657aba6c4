// openIndex / closeIndex and the three lookups. Lookups read the index files
// through read-only mappings (or page caches where they cannot be mapped),
// so they cost no system call and no allocation; tag lookups scan the chains
// copied by TagChains when the index was opened.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "gedcom/index.h"
#include "gedcom/index_check.h"
#include "gedcom/charset.h"
#include "gedcom/hash.h"
#include "gedcom/index_format.h"
#include "gedcom/lines.h"
#include "gedcom/paged_file.h"
#include "gedcom/record_lines.h"
#include "gedcom/state.h"
#include "gedcom/tag_chains.h"
#include "gedcom/tag_lookup.h"
#include "platform/alloc.h"
#include "platform/console.h"
#include "platform/fatal.h"
#include "platform/file.h"
#include "platform/filestatus.h"

namespace gedcom {
namespace {

constexpr const char* kUnreadableTagRecord = "Unable to read hashTagRecord record from %s\n";

constexpr const char* kNoStatus = "Unable to stat %s\n to read";

// Opens one of the rin files and derives its record count from its size.
std::int32_t openRinFile(PagedFile& file, const char* name, const char* unreadable) {
  if (!file.openMapped(name, kIndexFilePages)) {
    platform::fatalBecause(errno, stdout, file.noStatus() ? kNoStatus : "Unable to open %s to read\n", name);
  }
  file.setReadFailure(stdout, unreadable);
  return static_cast<std::int32_t>(file.size() / kRinRecordSize);
}

void loadBucketHeads(GedcomState& s) {
  unsigned char heads[kBucketAreaSize];
  s.tagIndexFile.setReadFailure(stdout, "Error reading index file %s\n");
  if (!s.tagIndexFile.readAt(0, heads, sizeof heads)) {
    platform::fatal(-1, stdout, "Error reading index file %s\n", s.tagIndexName);
  }
  s.tagIndexFile.setReadFailure(stdout, kUnreadableTagRecord);
  for (std::int32_t b = 0; b < kBucketCount; ++b) {
    setHashPointer(b, decodeBucketHead(heads, b));
  }
}

[[noreturn]] void unreadableTagRecord(const GedcomState& s) {
  platform::fatal(-1, stdout, kUnreadableTagRecord, s.tagIndexName);
}

// The bytes of the hashTagRecord at `position`, in place when possible.
const unsigned char* tagRecordAt(GedcomState& s, std::int32_t position, unsigned char* scratch) {
  const unsigned char* bytes = s.tagIndexFile.bytesAt(position, kTagRecordSize, scratch);
  if (!bytes) unreadableTagRecord(s);
  return bytes;
}

bool lookUpEntry(PagedFile& file, const char* name, const char* message, std::int32_t number,
                 std::int32_t count, RinRecord& entry) {
  if (number < 1 || number > count) return false;
  std::int64_t at = rinRecordPosition(number);
  unsigned char scratch[kRinRecordSize];
  const unsigned char* bytes = file.bytesAt(at, kRinRecordSize, scratch);
  if (!bytes) {
    platform::printOut(message, name);
    return false;
  }
  decodeRinRecord(bytes, entry);
  // An index file cut short ends the run at the lookup that found it so.
  platform::checkMappedReads();
  return true;
}

// The character set named in the file's header; the file is read from its
// start, and every record read seeks to its own place.
Charset declaredCharset(PagedFile& file) {
  HeadCharset head;
  if (!file.seek(0)) return head.charset();
  char line[kRecordLineLimit];
  RecordLines lines(file, line, kRecordLineLimit);
  while (lines.next() && head.feed(std::string_view(lines.begin(), static_cast<std::size_t>(lines.end() - lines.begin())))) {
  }
  return head.charset();
}

}  // namespace

GedcomState theGedcomState;

std::int32_t rin_max() { return moduleState().rinMax; }
std::int32_t max_mrin() { return moduleState().maxMrin; }

void openIndex(const char* gedcomPath) {
  GedcomState& s = moduleState();
  forgetDecodedRecords();
  std::snprintf(s.gedcomName, sizeof s.gedcomName, "%s", gedcomPath);
  indexFileName(gedcomPath, kTagIndexExtension, s.tagIndexName, kNameCapacity);
  indexFileName(gedcomPath, kRinExtension, s.rinName, kNameCapacity);
  indexFileName(gedcomPath, kMrinExtension, s.mrinName, kNameCapacity);

  // The index files are mapped as the GEDCOM file is: lookups cost no copy.
  if (!s.tagIndexFile.openMapped(s.tagIndexName, kIndexFilePages)) {
    platform::fatalBecause(errno, stdout, s.tagIndexFile.noStatus() ? kNoStatus : "Unable to open %s\n to read",
                           s.tagIndexName);
  }
  s.rinMax = openRinFile(s.rinFile, s.rinName, "Unable to read to rin file %s\n");
  s.maxMrin = openRinFile(s.mrinFile, s.mrinName, "Unable to read to mrin file %s\n");
  // Records are read all over the file: mapped, they cost no copy.
  if (!s.gedcomFile.openMapped(s.gedcomName, kGedcomFilePages)) {
    if (s.gedcomFile.noStatus()) platform::fatalReadError(gedcomPath, errno);
    platform::fatalBecause(errno, stdout, "Unable to open %s to read\n", gedcomPath);
  }
  s.charset = declaredCharset(s.gedcomFile);
  loadBucketHeads(s);
  s.tagChains.build(s.tagIndexFile, s.tagIndexName);
  // Lookups no longer read the tag index file, so its pages only take room.
  if (s.tagChains.ready()) s.tagIndexFile.releasePages();
  checkRecordCounts();
}

void closeIndex(const char* /*gedcomPath*/, bool deleteFiles) {
  GedcomState& s = moduleState();
  // What was read of a file cut short under the run is not what it holds.
  platform::checkMappedReads();
  if (s.gedcomFile.shrunk()) platform::fatalReadError(s.gedcomName, EIO);
  forgetDecodedRecords();
  s.tagChains.clear();
  s.tagIndexFile.close();
  s.rinFile.close();
  s.mrinFile.close();
  s.gedcomFile.close();
  if (deleteFiles) {
    platform::removeFile(s.tagIndexName);
    platform::removeFile(s.rinName);
    platform::removeFile(s.mrinName);
  }
}

bool findTagKey(const TagKey& key, TagHit& hit) {
  GedcomState& s = moduleState();
  if (s.tagChains.ready()) {
    if (TagChains::Entry* entry = s.tagChains.find(key)) {
      hit = TagHit{entry->offset, entry->number, entry};
      return true;
    }
    // A walk through the file would have gone on into the unreadable record.
    if (s.tagChains.broken(key.bucket())) unreadableTagRecord(s);
    return false;
  }
  std::int32_t head = getHashPointer(key.bucket());
  if (head == 0) return false;
  unsigned char scratch[kTagRecordSize];
  // A chain of a sound file visits each record at most once; a longer walk
  // goes round a loop of a damaged file, where the tag is not found either.
  std::int64_t steps = chainStepLimit(s.tagIndexFile);
  std::int32_t at = tagRecordPosition(head);
  for (; steps > 0; --steps) {
    const unsigned char* bytes = tagRecordAt(s, at, scratch);
    if (key.isStoredAt(bytes)) {
      hit = TagHit{storedOffset(bytes), storedNumber(bytes), nullptr};
      return true;
    }
    std::int32_t next = storedNext(bytes);
    if (next == 0) return false;
    at = next;
  }
  return false;
}

bool rinEntry(std::int32_t rin, RinRecord& entry) {
  GedcomState& s = moduleState();
  return lookUpEntry(s.rinFile, s.rinName, "Unable to read to rin file %s\n", rin, s.rinMax, entry);
}

bool mrinEntry(std::int32_t mrin, RinRecord& entry) {
  GedcomState& s = moduleState();
  return lookUpEntry(s.mrinFile, s.mrinName, "Unable to read to mrin file %s\n", mrin, s.maxMrin, entry);
}

bool rinToPosition(std::int32_t rin, std::int32_t& position) {
  RinRecord entry;
  if (!rinEntry(rin, entry)) return false;
  position = entry.offset;
  return true;
}

std::int32_t individualOfXref(const char* text) {
  TagKey key = lineXref(text, text + std::strlen(text)).key;
  TagHit hit;
  if (!findTagKey(key, hit)) {
    checkMissedReference(key);
    return 0;
  }
  std::int32_t position = 0;
  if (rinToPosition(hit.number, position) && position == hit.position) return hit.number;
  // A record that is both individual and family carries its MRIN in the tag
  // index; its RIN is only found in the rin file.
  for (std::int32_t rin = 1; rin <= rin_max(); ++rin) {
    if (rinToPosition(rin, position) && position == hit.position) return rin;
  }
  return 0;
}

bool xrefOfIndividual(std::int32_t rin, char* out) {
  RinRecord entry;
  if (!rinEntry(rin, entry)) return false;
  std::memcpy(out, entry.name, kRecordNameSize);
  return true;
}

void resetModuleState() {
  GedcomState& s = moduleState();
  s.tagChains.clear();
  s.tagIndexFile.close();
  s.rinFile.close();
  s.mrinFile.close();
  s.gedcomFile.close();
  for (auto& half : s.hashHalves) {
    platform::release(half);
    half = nullptr;
  }
  s.mixTablePending = true;
  std::memset(s.mixTable, 0, sizeof s.mixTable);
  s.gedcomName[0] = s.tagIndexName[0] = s.rinName[0] = s.mrinName[0] = '\0';
  s.rinMax = s.maxMrin = 0;
  s.charset = Charset::kUnchanged;
  forgetDecodedRecords();
  s.messagesPrinted = 0;
  s.spouseFamilies = std::vector<std::int32_t>();
}

}  // namespace gedcom
