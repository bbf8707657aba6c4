// openIndex / closeIndex and the three lookups. Lookups read the index files
// through page caches, so after the first touch of a page they cost no
// system call and no allocation; tag lookups scan the chains copied by
// TagChains when the index was opened.
#include <cstdio>
#include <cstring>

#include "gedcom/index.h"
#include "gedcom/index_check.h"
#include "gedcom/charset.h"
#include "gedcom/lines.h"
#include "gedcom/record_lines.h"
#include "gedcom/state.h"
#include "gedcom/tag_lookup.h"
#include "platform/alloc.h"
#include "platform/fatal.h"
#include "platform/file.h"
#include "platform/filestatus.h"

namespace gedcom {
namespace {

// Opens one of the rin files and derives its record count from its size.
std::int32_t openRinFile(PagedFile& file, const char* name) {
  if (!file.open(name, "rb", kIndexFilePages)) {
    platform::fatal(-1, stdout, "Unable to open %s to read\n", name);
  }
  auto status = platform::fileStatus(name);
  if (!status) platform::fatal(-1, stdout, "Unable to stat %s\n to read", name);
  return static_cast<std::int32_t>(status->size / kRinRecordSize);
}

void loadBucketHeads(GedcomState& s) {
  unsigned char heads[kBucketAreaSize];
  if (!s.tagIndexFile.readAt(0, heads, sizeof heads)) {
    platform::fatal(-1, stdout, "Error reading index file %s\n", s.tagIndexName);
  }
  for (std::int32_t b = 0; b < kBucketCount; ++b) {
    setHashPointer(b, platform::decodeLE32(heads + 4 * b));
  }
}

[[noreturn]] void unreadableTagRecord(const GedcomState& s) {
  platform::fatal(-1, stdout, "Unable to read hashTagRecord record from %s\n", s.tagIndexName);
}

// The bytes of the hashTagRecord at `position`, in place when possible.
const unsigned char* tagRecordAt(GedcomState& s, std::int32_t position, unsigned char* scratch) {
  if (const unsigned char* bytes = s.tagIndexFile.view(position, kTagRecordSize)) return bytes;
  if (!s.tagIndexFile.readAt(position, scratch, kTagRecordSize)) unreadableTagRecord(s);
  return scratch;
}

bool lookUpPosition(PagedFile& file, const char* name, const char* message, std::int32_t number,
                    std::int32_t count, std::int32_t& position) {
  if (number < 1 || number > count) return false;
  GedcomState& s = moduleState();
  std::int64_t at = static_cast<std::int64_t>(kRinRecordSize) * (number - 1);
  unsigned char scratch[kRinRecordSize];
  const unsigned char* bytes = file.view(at, kRinRecordSize);
  if (!bytes) {
    if (!file.readAt(at, scratch, sizeof scratch)) {
      std::printf(message, name);
      return false;
    }
    bytes = scratch;
  }
  decodeRinRecord(bytes, s.rinRecord);
  position = s.rinRecord.offset;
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

int openIndex(const char* gedcomPath) {
  GedcomState& s = moduleState();
  forgetDecodedRecords();
  std::snprintf(s.gedcomName, sizeof s.gedcomName, "%s", gedcomPath);
  indexFileName(gedcomPath, kTagIndexExtension, s.tagIndexName, kNameCapacity);
  indexFileName(gedcomPath, kRinExtension, s.rinName, kNameCapacity);
  indexFileName(gedcomPath, kMrinExtension, s.mrinName, kNameCapacity);

  if (!s.tagIndexFile.open(s.tagIndexName, "rb", kIndexFilePages)) {
    platform::fatal(-1, stdout, "Unable to open %s\n to read", s.tagIndexName);
  }
  if (!platform::fileStatus(s.tagIndexName)) {
    platform::fatal(-1, stdout, "Unable to stat %s\n to read", s.tagIndexName);
  }
  s.rinMax = openRinFile(s.rinFile, s.rinName);
  s.maxMrin = openRinFile(s.mrinFile, s.mrinName);
  if (!s.gedcomFile.open(gedcomPath, "r", kGedcomFilePages)) {
    platform::fatal(-1, stdout, "Unable to open %s to read\n", gedcomPath);
  }
  s.charset = declaredCharset(s.gedcomFile);
  loadBucketHeads(s);
  s.tagChains.build(s.tagIndexFile, s.tagIndexName);
  // Lookups no longer read the tag index file, so its pages only take room.
  if (s.tagChains.ready()) s.tagIndexFile.releasePages();
  checkRecordCounts();
  return 1;
}

void closeIndex(const char* /*gedcomPath*/, bool deleteFiles) {
  GedcomState& s = moduleState();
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
    std::int32_t bucket = tagBucket(key.name);
    if (s.tagChains.broken(bucket)) unreadableTagRecord(s);
    return false;
  }
  std::size_t length = strnlen(key.name, kXrefMaxLength);
  auto bucket = static_cast<std::int32_t>(hashBytes(key.name, length) % kHashModulus % kBucketCount);
  std::int32_t head = getHashPointer(bucket);
  if (head == 0) return false;
  unsigned char scratch[kTagRecordSize];
  // Equal to comparing the stored name (ended at 19 characters) with the tag,
  // as strncmp over 19 characters would.
  auto matches = [&key, length](const unsigned char* bytes) {
    return std::memcmp(bytes, key.name, length) == 0 && (length == kXrefMaxLength || bytes[length] == '\0');
  };
  // A chain of a sound file visits each record at most once; a longer walk
  // goes round a loop of a damaged file, where the tag is not found either.
  std::int64_t steps = chainStepLimit(s.tagIndexFile);
  std::int32_t at = tagRecordPosition(head);
  for (; steps > 0; --steps) {
    const unsigned char* bytes = tagRecordAt(s, at, scratch);
    if (matches(bytes)) {
      hit = TagHit{platform::decodeLE32(bytes + 20), platform::decodeLE32(bytes + 28), nullptr};
      return true;
    }
    std::int32_t next = platform::decodeLE32(bytes + 24);
    if (next == 0) return false;
    at = next;
  }
  return false;
}

bool findTag(const char* tag, std::int32_t& position) {
  TagHit hit;
  if (!findTagKey(tagKeyOf(tag), hit)) return false;
  position = hit.position;
  return true;
}

std::int32_t tagToNumber(const char* tag) {
  TagHit hit;
  return findTagKey(tagKeyOf(tag), hit) ? hit.number : 0;
}

bool rinToPosition(std::int32_t rin, std::int32_t& position) {
  GedcomState& s = moduleState();
  return lookUpPosition(s.rinFile, s.rinName, "Unable to read to rin file %s\n", rin, s.rinMax,
                        position);
}

bool mrinToPosition(std::int32_t mrin, std::int32_t& position) {
  GedcomState& s = moduleState();
  return lookUpPosition(s.mrinFile, s.mrinName, "Unable to read to mrin file %s\n", mrin,
                        s.maxMrin, position);
}

std::int32_t individualOfXref(const char* text) {
  char tag[kRecordNameSize];
  gedXref(text, tag);
  TagKey key = tagKeyOf(tag);
  TagHit hit;
  if (!findTagKey(key, hit)) {
    checkMissedReference(key.name);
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
  std::int32_t position = 0;
  if (!rinToPosition(rin, position)) return false;
  std::memcpy(out, moduleState().rinRecord.name, kRecordNameSize);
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
  s.lastLinePos = 0;
  s.mixTablePending = true;
  std::memset(s.mixTable, 0, sizeof s.mixTable);
  s.gedcomName[0] = s.tagIndexName[0] = s.rinName[0] = s.mrinName[0] = '\0';
  s.rinMax = s.maxMrin = 0;
  s.rinRecord = {};
  s.charset = Charset::kUnchanged;
  forgetDecodedRecords();
  s.messagesPrinted = 0;
}

}  // namespace gedcom
