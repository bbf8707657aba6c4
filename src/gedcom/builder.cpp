// buildIndex: one sequential pass over the GEDCOM file. The tag index is
// composed in memory (its chains are walked there) and written out whole at
// the end; all three files are staged (platform/run_files.h) and put in place
// only once complete, so a failed build never leaves files that a later run
// would take for a current index: a fatal end removes the staged files. The
// record lines are found on a thread of their own (scanned_records.h) while
// the ones found before are indexed.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "gedcom/hash.h"
#include "gedcom/index.h"
#include "gedcom/index_entries.h"
#include "gedcom/index_format.h"
#include "gedcom/index_proof.h"
#include "gedcom/lines.h"
#include "gedcom/scanned_records.h"
#include "gedcom/state.h"
#include "gedcom/tag_chains.h"
#include "platform/alloc.h"
#include "platform/fatal.h"
#include "platform/file.h"
#include "platform/filestatus.h"
#include "platform/run_files.h"

namespace gedcom {
namespace {

constexpr std::size_t kWriteBufferSize = 64 * 1024;  // what writeTagIndex encodes at a time
constexpr std::size_t kChunkRecords = 8192;
constexpr std::size_t kMaxChunks = (std::size_t{1} << 31) / kTagRecordSize / kChunkRecords + 1;

// Each record's name hashed over all eight bits of its characters: tags that
// the bucket hash cannot tell apart (it takes seven bits of a character) still
// differ here, so that finding a tag seen before costs a probe or two. Only
// tags looked for in the hash table have it (0 for the others).
struct RecordChunk {
  HashTagRecord records[kChunkRecords];
  std::uint32_t nameHash[kChunkRecords];
  // The links of the chains, apart from the records: a record is linked to
  // when the next tag of its bucket comes, thousands of records on, and these
  // few bytes are still in the cache then where the record is not.
  std::int32_t next[kChunkRecords];
};

void refuseUtf16(const char* gedcomPath) {
  platform::File file = platform::File::open(gedcomPath, "rb");
  if (!file) return;  // the open below reports it
  unsigned char mark[2];
  if (file.read(mark, 2) != 2) {
    if (file.hadError()) platform::fatalReadError(gedcomPath, file.errorNumber());
    return;
  }
  if ((mark[0] == 0xFF && mark[1] == 0xFE) || (mark[0] == 0xFE && mark[1] == 0xFF)) {
    platform::fatal(-1, stderr, "Unable to read %s: it is encoded in UTF-16\n", gedcomPath);
  }
}

// Up to date when all three exist and none is older than the GEDCOM file.
bool indexIsCurrent(const char* gedcomPath, const GedcomState& s) {
  auto gedcom = platform::fileStatus(gedcomPath);
  if (!gedcom) return false;
  bool current = true;
  for (const char* name : {s.tagIndexName, s.rinName, s.mrinName}) {
    auto status = platform::fileStatus(name);
    if (!status || status->modifiedNs < gedcom->modifiedNs) current = false;
  }
  return current;
}

class IndexBuild {
 public:
  IndexBuild(const char* gedcomPath, GedcomState& state);
  ~IndexBuild();
  IndexBuild(const IndexBuild&) = delete;
  IndexBuild& operator=(const IndexBuild&) = delete;

  void run();

 private:
  enum FileKind { kTagIndex = 0, kRin = 1, kMrin = 2 };

  void openFiles();
  void indexRecord(const char* line, std::int32_t position);
  void addRin(FileKind kind, const TagKey& key, std::int32_t position);
  void addTag(const TagKey& key, std::int32_t position, std::int32_t number);
  void appendRecord(const TagKey& key, std::int32_t position, std::int32_t number, std::uint32_t nameHash);
  HashTagRecord& record(std::int32_t number);
  std::uint32_t& nameHash(std::int32_t number);
  std::int32_t& nextOf(std::int32_t number);
  std::size_t firstSlot(std::uint32_t hash) const;
  bool seenBefore(const TagKey& key, std::uint32_t hash);
  void remember(std::int32_t number);
  void growSeen();
  [[noreturn]] void outOfMemory();
  void refuseChangedFile();
  void writeTagIndex();
  void closeFiles();
  void putInPlace();

  [[noreturn]] void failWrite(FileKind kind);

  const char* gedcomPath_;
  GedcomState& s_;
  const char* finalName_[3];
  platform::File gedcom_;
  std::optional<platform::FileStatus> before_;
  platform::File out_[3];

  std::int32_t nextIndex_ = 1;
  std::int32_t individuals_ = 0;
  std::int32_t families_ = 0;
  RecordChunk* chunks_[kMaxChunks] = {};
  std::size_t chunkCount_ = 0;
  // The last record of each bucket's chain (0: empty), where a new tag goes.
  std::int32_t tail_[kBucketCount] = {};
  // Open addressing over the records' name hashes: record numbers, 0 for free.
  // Only tags that numbered_ does not keep.
  std::int32_t* seen_ = nullptr;
  std::size_t seenMask_ = 0;
  std::size_t seenCount_ = 0;
  NumberedTagsSeen numbered_;
};

IndexBuild::IndexBuild(const char* gedcomPath, GedcomState& state)
    : gedcomPath_(gedcomPath), s_(state) {
  finalName_[kTagIndex] = s_.tagIndexName;
  finalName_[kRin] = s_.rinName;
  finalName_[kMrin] = s_.mrinName;
}

IndexBuild::~IndexBuild() {
  for (std::size_t i = 0; i < chunkCount_; ++i) platform::release(chunks_[i]);
  platform::release(seen_);
}

void IndexBuild::run() {
  openFiles();
  {
    ScannedRecordLines scanned(gedcom_);
    scanned.takeAll([this](const char* line, std::int32_t position) {
      indexRecord(line, position);
      return true;
    });
  }
  if (gedcom_.hadError()) platform::fatalReadError(gedcomPath_, gedcom_.errorNumber());
  gedcom_.close();
  refuseChangedFile();
  writeTagIndex();
  closeFiles();
  putInPlace();
}

void IndexBuild::openFiles() {
  gedcom_ = platform::File::open(gedcomPath_, "r", RecordLineScanner::kReadBufferSize);
  if (!gedcom_) platform::fatalBecause(errno, stdout, "Unable to open %s\n", gedcomPath_);
  // What the file is as its reading begins; it must be the same at the end.
  before_ = platform::fileStatus(gedcomPath_);
  if (!before_) platform::fatalReadError(gedcomPath_, errno);
  for (int k = 0; k < 3; ++k) {
    out_[k] = platform::stageIndexFile(finalName_[k]);
    if (!out_[k]) platform::fatalBecause(errno, stdout, "Unable to open %s for writting\n", finalName_[k]);
  }
}

void IndexBuild::indexRecord(const char* line, std::int32_t position) {
  RecordHeader header = recordHeaderOf(line);
  std::int32_t number = 0;
  if (header.individual) {
    number = ++individuals_;
    addRin(kRin, header.key, position);
  }
  if (header.family) {
    number = ++families_;
    addRin(kMrin, header.key, position);
  }
  addTag(header.key, position, number);
}

void IndexBuild::addRin(FileKind kind, const TagKey& key, std::int32_t position) {
  unsigned char bytes[kRinRecordSize];
  encodeRinEntry(key, position, bytes);
  if (!out_[kind].write(bytes, sizeof bytes)) failWrite(kind);
}

HashTagRecord& IndexBuild::record(std::int32_t number) {
  auto index = static_cast<std::size_t>(number - 1);
  return chunks_[index / kChunkRecords]->records[index % kChunkRecords];
}

std::uint32_t& IndexBuild::nameHash(std::int32_t number) {
  auto index = static_cast<std::size_t>(number - 1);
  return chunks_[index / kChunkRecords]->nameHash[index % kChunkRecords];
}

std::int32_t& IndexBuild::nextOf(std::int32_t number) {
  auto index = static_cast<std::size_t>(number - 1);
  return chunks_[index / kChunkRecords]->next[index % kChunkRecords];
}

void IndexBuild::outOfMemory() { failIndexMemory(gedcomPath_); }

void IndexBuild::appendRecord(const TagKey& key, std::int32_t position, std::int32_t number, std::uint32_t hash) {
  auto index = static_cast<std::size_t>(nextIndex_ - 1);
  if (index / kChunkRecords >= chunkCount_) {
    void* chunk = chunkCount_ < kMaxChunks ? platform::allocate(sizeof(RecordChunk)) : nullptr;
    if (!chunk) outOfMemory();
    chunks_[chunkCount_++] = static_cast<RecordChunk*>(chunk);
  }
  record(nextIndex_) = tagRecordOf(key, position, number);  // the link is kept in nextOf until the file is written
  nameHash(nextIndex_) = hash;
  nextOf(nextIndex_) = 0;
  ++nextIndex_;
}

// The first slot for a name hash; its low bits alone are poorly spread.
std::size_t IndexBuild::firstSlot(std::uint32_t hash) const {
  hash ^= hash >> 16;
  hash *= 0x85EBCA6Bu;
  hash ^= hash >> 13;
  hash *= 0xC2B2AE35u;
  hash ^= hash >> 16;
  return hash & seenMask_;
}

bool IndexBuild::seenBefore(const TagKey& key, std::uint32_t hash) {
  if (!seen_) return false;
  for (std::size_t slot = firstSlot(hash); seen_[slot] != 0; slot = (slot + 1) & seenMask_) {
    std::int32_t number = seen_[slot];
    if (nameHash(number) == hash && key.isStoredAt(record(number).name)) return true;
  }
  return false;
}

void IndexBuild::remember(std::int32_t number) {
  // At most half full, so probes stay short and always meet a free slot.
  if (2 * (seenCount_ + 1) > seenMask_) growSeen();
  std::size_t slot = firstSlot(nameHash(number));
  while (seen_[slot] != 0) slot = (slot + 1) & seenMask_;
  seen_[slot] = number;
  ++seenCount_;
}

void IndexBuild::growSeen() {
  std::size_t capacity = seen_ ? 2 * (seenMask_ + 1) : std::size_t{1} << 14;
  auto* grown = static_cast<std::int32_t*>(platform::allocate(capacity * sizeof(std::int32_t)));
  if (!grown) outOfMemory();
  std::memset(grown, 0, capacity * sizeof(std::int32_t));
  std::int32_t* old = seen_;
  std::size_t oldSlots = old ? seenMask_ + 1 : 0;
  seen_ = grown;
  seenMask_ = capacity - 1;
  for (std::size_t i = 0; i < oldSlots; ++i) {
    if (old[i] == 0) continue;
    std::size_t slot = firstSlot(nameHash(old[i]));
    while (seen_[slot] != 0) slot = (slot + 1) & seenMask_;
    seen_[slot] = old[i];
  }
  platform::release(old);
}

// A new tag goes to the end of its bucket's chain, so chains keep file order.
void IndexBuild::addTag(const TagKey& key, std::int32_t position, std::int32_t number) {
  std::size_t length = key.length();
  std::int32_t bucket = tagBucket(key.name, length);
  NumberedTagsSeen::Outcome outcome = numbered_.note(key);
  if (outcome == NumberedTagsSeen::Outcome::kNoMemory) outOfMemory();
  bool hashed = outcome == NumberedTagsSeen::Outcome::kNotHere;
  std::uint32_t hash = hashed ? fullNameHash(key.name, length) : 0;
  // Equal names share a bucket, so this is the chain walk's test for a tag seen before.
  if (outcome == NumberedTagsSeen::Outcome::kSeen || (hashed && seenBefore(key, hash))) {
    std::printf("Error, %s has two tags of the same name.\n", gedcomPath_);
    std::printf("%s found twice.  Ignoring second one.\n", key.name);
    return;
  }
  std::int32_t tail = tail_[bucket];
  if (tail == 0) {
    setHashPointer(bucket, nextIndex_);
  } else {
    nextOf(tail) = tagRecordPosition(nextIndex_);
  }
  tail_[bucket] = nextIndex_;
  std::int32_t added = nextIndex_;
  appendRecord(key, position, number, hash);
  if (hashed) remember(added);
}

void IndexBuild::refuseChangedFile() {
  if (!changedSince(gedcomPath_, *before_)) return;
  platform::fatal(-1, stderr, "Unable to index %s: it changed while it was read\n", gedcomPath_);
}

void IndexBuild::writeTagIndex() {
  unsigned char buffer[kWriteBufferSize];
  for (std::int32_t b = 0; b < kBucketCount; ++b) {
    encodeBucketHead(buffer, b, getHashPointer(b));
  }
  if (!out_[kTagIndex].write(buffer, kBucketAreaSize)) failWrite(kTagIndex);
  std::size_t used = 0;
  for (std::int32_t n = 1; n < nextIndex_; ++n) {
    record(n).next = nextOf(n);
    encodeTagRecord(record(n), buffer + used);
    used += kTagRecordSize;
    if (used == sizeof buffer || n + 1 == nextIndex_) {
      if (!out_[kTagIndex].write(buffer, used)) failWrite(kTagIndex);
      used = 0;
    }
  }
}

void IndexBuild::closeFiles() {
  for (FileKind kind : {kRin, kMrin, kTagIndex}) {
    if (!out_[kind].close()) failWrite(kind);
  }
}

void IndexBuild::putInPlace() {
  for (const char* finalName : finalName_) {
    if (platform::putInPlace(finalName)) continue;
    // Leave no mix of new and old files that could pass for a current index.
    for (const char* name : finalName_) {
      auto status = platform::fileStatus(name);
      if (status && !status->isDirectory) platform::removeFile(name);
    }
    platform::exitProgram(-1);
  }
}

void IndexBuild::failWrite(FileKind kind) {
  int error = out_[kind].errorNumber() != 0 ? out_[kind].errorNumber() : errno;
  platform::fatalBecause(error, stdout,
                         kind == kTagIndex ? "Unable to write to index file %s\n" : "Unable to write to rin file %s\n",
                         finalName_[kind]);
}

}  // namespace

void buildIndex(const char* gedcomPath) {
  refuseUtf16(gedcomPath);
  GedcomState& s = moduleState();
  indexFileName(gedcomPath, kTagIndexExtension, s.tagIndexName, kNameCapacity);
  indexFileName(gedcomPath, kRinExtension, s.rinName, kNameCapacity);
  indexFileName(gedcomPath, kMrinExtension, s.mrinName, kNameCapacity);
  if (indexIsCurrent(gedcomPath, s)) {
    if (indexMatchesGedcom(gedcomPath)) return;
    std::printf("The index files of %s do not match it; rebuilding them.\n", gedcomPath);
  }
  clearHashPointers();
  IndexBuild build(gedcomPath, s);
  build.run();
}

}  // namespace gedcom
