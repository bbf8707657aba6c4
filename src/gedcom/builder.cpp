// buildIndex: one sequential pass over the GEDCOM file. The tag index is
// composed in memory (its chains are walked there) and written out whole at
// the end; all three files are staged (platform/run_files.h) and put in place
// only once complete, so a failed build never leaves files that a later run
// would take for a current index: a fatal end removes the staged files. A
// thread of its own finds the record lines, in batches, while the records of
// the batch before are indexed.
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "gedcom/hash.h"
#include "gedcom/index.h"
#include "gedcom/index_format.h"
#include "gedcom/lines.h"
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

void refuseUtf16(const char* gedcomPath) {
  platform::File file = platform::File::open(gedcomPath, "rb");
  if (!file) return;  // the open below reports it
  unsigned char mark[2];
  if (file.read(mark, 2) != 2) return;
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

// Whether a tag of the common form prefix and number ("I12") was seen: a bit
// by number for each of the first few prefixes met. Tags in file order fill
// these maps from one end, where looking names up in a hash table would jump
// all over it. Which tags are kept here depends on nothing but the tag and
// the prefixes met before it, so a tag seen again is always looked for here.
class NumberedTagsSeen {
 public:
  NumberedTagsSeen() = default;
  ~NumberedTagsSeen() {
    for (Map& map : maps_) platform::release(map.bits);
  }
  NumberedTagsSeen(const NumberedTagsSeen&) = delete;
  NumberedTagsSeen& operator=(const NumberedTagsSeen&) = delete;

  enum class Outcome { kNotHere, kNew, kSeen, kNoMemory };
  /// Notes the `length` characters of `tag` (no NUL among them) when they
  /// are kept here; kNotHere for any other tag.
  Outcome note(const char* tag, std::size_t length);

 private:
  // Numbers beyond this go to the hash table: a map stays at most 1 MiB.
  static constexpr std::uint32_t kNumberLimit = std::uint32_t{1} << 23;
  static constexpr int kMaps = 4;
  struct Map {
    std::uint32_t prefix = 0;
    std::size_t words = 0;
    std::uint64_t* bits = nullptr;
  };
  bool cover(Map& map, std::uint32_t number);

  Map maps_[kMaps];
  int used_ = 0;
};

NumberedTagsSeen::Outcome NumberedTagsSeen::note(const char* tag, std::size_t length) {
  std::uint32_t prefix = 0;
  std::uint32_t number = 0;
  if (!numberedTag(tagKeyOf(tag, length), prefix, number) || number >= kNumberLimit) return Outcome::kNotHere;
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

// Record lines found in the file, in file order: the texts one after another
// (each with its NUL) and the position of each.
struct RecordLines {
  std::string texts;
  std::vector<std::int32_t> positions;
  bool last = false;  // the file ends with these
  void clear() {
    texts.clear();
    positions.clear();
    last = false;
  }
};

// The record lines of a file, found by RecordLineScanner on a thread of its
// own, a few batches ahead; nextBatch gives them in file order. Where no
// thread can be started, the scanner runs in nextBatch.
class ScannedRecords {
 public:
  static constexpr std::size_t kBatchRecords = 4096;

  explicit ScannedRecords(platform::File& file) : scanner_(file) {
    platform::CleanupSignalsHeld held;  // the scanner never takes them
    try {
      thread_ = std::thread([this] { scanAll(); });
    } catch (const std::system_error&) {
      // the scanner runs in nextBatch
    }
  }
  ~ScannedRecords() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  ScannedRecords(const ScannedRecords&) = delete;
  ScannedRecords& operator=(const ScannedRecords&) = delete;

  /// The error number the scan ended with, when the last batch came.
  int error() const { return error_; }

  /// The next batch, valid until the next call; the last one says so.
  const RecordLines& nextBatch() {
    if (!thread_.joinable()) {
      fill(batches_[0]);
      return batches_[0];
    }
    std::unique_lock lock(mutex_);
    done_ = taken_;  // the batch given before is through
    changed_.notify_all();
    changed_.wait(lock, [this] { return filled_ > taken_; });
    return batches_[taken_++ % kBatches];
  }

 private:
  static constexpr std::size_t kBatches = 3;

  void fill(RecordLines& batch) {
    batch.clear();
    char line[kBuildLineLimit];
    while (batch.positions.size() < kBatchRecords) {
      std::optional<std::int32_t> position = scanner_.next(line);
      if (!position) {
        error_ = errno;  // of a failed read, which ended the scan
        batch.last = true;
        return;
      }
      batch.positions.push_back(*position);
      batch.texts.append(line, std::strlen(line) + 1);
    }
  }

  // Batches [done_, filled_) wait or are being indexed; the one being filled
  // is never among them.
  void scanAll() {
    for (std::size_t made = 0;; ++made) {
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this, made] { return stopped_ || made - done_ < kBatches; });
        if (stopped_) return;
      }
      RecordLines& batch = batches_[made % kBatches];
      fill(batch);
      {
        std::lock_guard lock(mutex_);
        filled_ = made + 1;
      }
      changed_.notify_all();
      if (batch.last) return;
    }
  }

  RecordLineScanner scanner_;
  RecordLines batches_[kBatches];
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t filled_ = 0;
  std::size_t taken_ = 0;
  std::size_t done_ = 0;
  bool stopped_ = false;
  int error_ = 0;
};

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
  void addRin(FileKind kind, const char* tag, std::size_t length, std::int32_t position);
  void addTag(const char* tag, std::size_t length, std::int32_t position, std::int32_t number);
  void appendRecord(const char* tag, std::size_t length, std::int32_t position, std::int32_t number,
                    std::uint32_t nameHash);
  HashTagRecord& record(std::int32_t number);
  std::uint32_t& nameHash(std::int32_t number);
  std::int32_t& nextOf(std::int32_t number);
  std::size_t firstSlot(std::uint32_t hash) const;
  bool seenBefore(const char* tag, std::uint32_t hash);
  void remember(std::int32_t number);
  void growSeen();
  [[noreturn]] void outOfMemory();
  void refuseChangedFile(const std::optional<platform::FileStatus>& before);
  void writeTagIndex();
  void closeFiles();
  void putInPlace();

  [[noreturn]] void failWrite(FileKind kind);

  const char* gedcomPath_;
  GedcomState& s_;
  const char* finalName_[3];
  platform::File gedcom_;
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
  auto before = platform::fileStatus(gedcomPath_);
  openFiles();
  int error = 0;
  {
    ScannedRecords scanned(gedcom_);
    for (;;) {
      const RecordLines& batch = scanned.nextBatch();
      const char* line = batch.texts.data();
      for (std::int32_t position : batch.positions) {
        indexRecord(line, position);
        line += std::strlen(line) + 1;
      }
      if (batch.last) break;
    }
    error = scanned.error();
  }
  if (gedcom_.hadError()) {
    platform::fatal(-1, stderr, "Unable to read %s: %s\n", gedcomPath_, platform::errorText(error));
  }
  gedcom_.close();
  refuseChangedFile(before);
  writeTagIndex();
  closeFiles();
  putInPlace();
}

void IndexBuild::openFiles() {
  gedcom_ = platform::File::open(gedcomPath_, "r", RecordLineScanner::kReadBufferSize);
  if (!gedcom_) platform::fatal(-1, stdout, "Unable to open %s\n", gedcomPath_);
  for (int k = 0; k < 3; ++k) {
    out_[k] = platform::stageIndexFile(finalName_[k]);
    if (!out_[k]) platform::fatal(-1, stdout, "Unable to open %s for writting\n", finalName_[k]);
  }
}

void IndexBuild::indexRecord(const char* line, std::int32_t position) {
  // A record line carries two '@'s (gedLevel checked): tag between, type after.
  const char* end = line + std::strlen(line);
  const char* start = nullptr;
  std::size_t length = 0;
  gedXrefIn(line, end, start, length);
  char tag[kRecordNameSize];
  std::memcpy(tag, start, length);
  tag[length] = '\0';
  const char* type = findChar(start, end, '@') + 1;
  std::int32_t number = 0;
  bool individual = false;
  bool family = false;
  recordKinds(type, individual, family);
  if (individual) {
    number = ++individuals_;
    addRin(kRin, tag, length, position);
  }
  if (family) {
    number = ++families_;
    addRin(kMrin, tag, length, position);
  }
  addTag(tag, length, position, number);
}

// `length` is that of `tag` (at most 19 characters).
void IndexBuild::addRin(FileKind kind, const char* tag, std::size_t length, std::int32_t position) {
  RinRecord entry = {};
  std::memcpy(entry.name, tag, length);
  entry.offset = position;
  unsigned char bytes[kRinRecordSize];
  encodeRinRecord(entry, bytes);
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

void IndexBuild::outOfMemory() {
  platform::fatal(-1, stderr, "Unable to allocate memory to index %s\n", gedcomPath_);
}

void IndexBuild::appendRecord(const char* tag, std::size_t length, std::int32_t position, std::int32_t number,
                              std::uint32_t hash) {
  auto index = static_cast<std::size_t>(nextIndex_ - 1);
  if (index / kChunkRecords >= chunkCount_) {
    void* chunk = chunkCount_ < kMaxChunks ? platform::allocate(sizeof(RecordChunk)) : nullptr;
    if (!chunk) outOfMemory();
    chunks_[chunkCount_++] = static_cast<RecordChunk*>(chunk);
  }
  HashTagRecord& added = record(nextIndex_);
  std::memset(&added, 0, sizeof added);
  std::memcpy(added.name, tag, length);
  added.offset = position;
  added.next = 0;  // the link is kept in nextOf until the file is written
  added.number = number;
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

bool IndexBuild::seenBefore(const char* tag, std::uint32_t hash) {
  if (!seen_) return false;
  for (std::size_t slot = firstSlot(hash); seen_[slot] != 0; slot = (slot + 1) & seenMask_) {
    std::int32_t number = seen_[slot];
    if (nameHash(number) == hash && std::strcmp(record(number).name, tag) == 0) return true;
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
void IndexBuild::addTag(const char* tag, std::size_t length, std::int32_t position, std::int32_t number) {
  auto bucket = static_cast<std::int32_t>(hashBytes(tag, length) % kHashModulus % kBucketCount);
  NumberedTagsSeen::Outcome outcome = numbered_.note(tag, length);
  if (outcome == NumberedTagsSeen::Outcome::kNoMemory) outOfMemory();
  bool hashed = outcome == NumberedTagsSeen::Outcome::kNotHere;
  std::uint32_t hash = hashed ? fullNameHash(tag, length) : 0;
  // Equal names share a bucket, so this is the chain walk's test for a tag seen before.
  if (outcome == NumberedTagsSeen::Outcome::kSeen || (hashed && seenBefore(tag, hash))) {
    std::printf("Error, %s has two tags of the same name.\n", gedcomPath_);
    std::printf("%s found twice.  Ignoring second one.\n", tag);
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
  appendRecord(tag, length, position, number, hash);
  if (hashed) remember(added);
}

void IndexBuild::refuseChangedFile(const std::optional<platform::FileStatus>& before) {
  auto after = platform::fileStatus(gedcomPath_);
  if (before && after && after->modifiedNs == before->modifiedNs && after->size == before->size) return;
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
  int error = errno;
  std::printf(kind == kTagIndex ? "Unable to write to index file %s\n"
                                : "Unable to write to rin file %s\n",
              finalName_[kind]);
  errno = error;
  platform::fatalWriteError(finalName_[kind]);
}

}  // namespace

void buildIndex(const char* gedcomPath) {
  refuseUtf16(gedcomPath);
  GedcomState& s = moduleState();
  indexFileName(gedcomPath, kTagIndexExtension, s.tagIndexName, kNameCapacity);
  indexFileName(gedcomPath, kRinExtension, s.rinName, kNameCapacity);
  indexFileName(gedcomPath, kMrinExtension, s.mrinName, kNameCapacity);
  if (indexIsCurrent(gedcomPath, s)) return;
  clearHashPointers();
  IndexBuild build(gedcomPath, s);
  build.run();
}

}  // namespace gedcom
