// The build is followed step by step, each of its decisions taken as it
// would take them (which tags were seen before, which bucket chain a record
// joins), and what it would write is compared with the files as they are
// read, in order. Nothing is kept of the records but the end of each chain.
#include "gedcom/index_proof.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "gedcom/hash.h"
#include "gedcom/index_entries.h"
#include "gedcom/index_format.h"
#include "gedcom/lines.h"
#include "gedcom/scanned_records.h"
#include "gedcom/state.h"
#include "gedcom/tag_key.h"
#include "platform/alloc.h"
#include "platform/fatal.h"
#include "platform/file.h"
#include "platform/filestatus.h"

namespace gedcom {
namespace {

constexpr std::size_t kIndexReadBuffer = 256 * 1024;

// The names seen of the tags that NumberedTagsSeen does not keep: open
// addressing, at most half full.
class NameSet {
 public:
  explicit NameSet(const char* gedcomPath) : gedcomPath_(gedcomPath) {}
  ~NameSet() { platform::release(slots_); }
  NameSet(const NameSet&) = delete;
  NameSet& operator=(const NameSet&) = delete;

  /// Adds the tag; false when it was there already.
  bool insert(const TagKey& key) {
    if (2 * (count_ + 1) > capacity_) grow();
    Slot wanted{fullNameHash(key.name, key.length()) | 1, key};
    for (std::size_t at = wanted.hash & (capacity_ - 1);; at = (at + 1) & (capacity_ - 1)) {
      Slot& slot = slots_[at];
      if (slot.hash == 0) {
        slot = wanted;
        ++count_;
        return true;
      }
      if (slot.hash == wanted.hash && slot.key == wanted.key) return false;
    }
  }

 private:
  struct Slot {
    std::uint32_t hash;  // 0: free
    TagKey key;
  };

  void grow() {
    std::size_t capacity = capacity_ ? 2 * capacity_ : 1024;
    auto* grown = static_cast<Slot*>(platform::allocate(capacity * sizeof(Slot)));
    if (!grown) failIndexMemory(gedcomPath_);
    std::memset(grown, 0, capacity * sizeof(Slot));
    for (std::size_t i = 0; i < capacity_; ++i) {
      if (slots_[i].hash == 0) continue;
      std::size_t at = slots_[i].hash & (capacity - 1);
      while (grown[at].hash != 0) at = (at + 1) & (capacity - 1);
      grown[at] = slots_[i];
    }
    platform::release(slots_);
    slots_ = grown;
    capacity_ = capacity;
  }

  const char* gedcomPath_;
  Slot* slots_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t count_ = 0;
};

// One index file read from its start, a record at a time.
class IndexStream {
 public:
  /// Opens `name`; a file that cannot be opened ends the run with `openFailure`
  /// (openIndex's message), save one that has gone, which `ok()` tells.
  IndexStream(const char* name, const char* openFailure) : name_(name) {
    file_ = platform::File::open(name, "rb", kIndexReadBuffer);
    if (!file_ && errno != ENOENT) platform::fatalBecause(errno, stdout, openFailure, name);
  }
  bool ok() const { return file_.isOpen(); }

  /// The next `size` bytes (no more than the read buffer holds), where they
  /// lie in the read buffer until the next call; nullptr at the end of the
  /// file, or when it ends within them.
  const unsigned char* next(std::size_t size) {
    const char* data = nullptr;
    bool atEnd = false;
    std::size_t available = file_.window(data, atEnd);
    while (available < size && !atEnd && file_.extend()) available = file_.window(data, atEnd);
    if (file_.hadError()) platform::fatalReadError(name_, file_.errorNumber());
    if (available < size) return nullptr;
    file_.advance(size);
    return reinterpret_cast<const unsigned char*>(data);
  }
  /// Whether the file has no byte left.
  bool atEnd() { return next(1) == nullptr; }

 private:
  const char* name_;
  platform::File file_;
};

class IndexProof {
 public:
  IndexProof(const char* gedcomPath, const GedcomState& s)
      : gedcomPath_(gedcomPath),
        tagIndex_(s.tagIndexName, "Unable to open %s\n to read"),
        rins_(s.rinName, "Unable to open %s to read\n"),
        mrins_(s.mrinName, "Unable to open %s to read\n"),
        names_(gedcomPath) {}

  bool run();

 private:
  bool takeRecord(const char* line, std::int32_t position);
  bool takeEntry(IndexStream& file, const RecordHeader& header, std::int32_t position);
  bool takeTag(const RecordHeader& header, std::int32_t position, std::int32_t number);
  bool seenBefore(const RecordHeader& header);
  bool chainsEnd();

  const char* gedcomPath_;
  IndexStream tagIndex_;
  IndexStream rins_;
  IndexStream mrins_;
  unsigned char heads_[kBucketAreaSize];
  // The last record of each bucket's chain so far (0: none) and the link it holds.
  std::int32_t tail_[kBucketCount] = {};
  std::int32_t tailNext_[kBucketCount] = {};
  std::int32_t nextIndex_ = 1;
  std::int32_t individuals_ = 0;
  std::int32_t families_ = 0;
  NumberedTagsSeen numbered_;
  NameSet names_;
};

bool IndexProof::run() {
  if (!tagIndex_.ok() || !rins_.ok() || !mrins_.ok()) return false;
  platform::File gedcom = platform::File::open(gedcomPath_, "r", RecordLineScanner::kReadBufferSize);
  if (!gedcom) platform::fatalBecause(errno, stdout, "Unable to open %s to read\n", gedcomPath_);
  auto before = platform::fileStatus(gedcomPath_);
  if (!before) platform::fatalReadError(gedcomPath_, errno);
  const unsigned char* heads = tagIndex_.next(sizeof heads_);
  if (!heads) return false;
  std::memcpy(heads_, heads, sizeof heads_);
  bool matches = true;
  {
    // As the build finds them: a thread of its own, a batch ahead.
    ScannedRecordLines scanned(gedcom);
    matches = scanned.takeAll([this](const char* line, std::int32_t position) { return takeRecord(line, position); });
  }
  if (gedcom.hadError()) platform::fatalReadError(gedcomPath_, gedcom.errorNumber());
  if (!matches) return false;
  // Read against a file that changed meanwhile, the index proves nothing.
  if (changedSince(gedcomPath_, *before)) return false;
  return chainsEnd() && tagIndex_.atEnd() && rins_.atEnd() && mrins_.atEnd();
}

// A record line as the build takes it: an entry of the rin or mrin file,
// then a tag record unless the tag was seen before.
bool IndexProof::takeRecord(const char* line, std::int32_t position) {
  RecordHeader header = recordHeaderOf(line);
  std::int32_t number = 0;
  if (header.individual) {
    number = ++individuals_;
    if (!takeEntry(rins_, header, position)) return false;
  }
  if (header.family) {
    number = ++families_;
    if (!takeEntry(mrins_, header, position)) return false;
  }
  if (seenBefore(header)) return true;
  return takeTag(header, position, number);
}

bool IndexProof::takeEntry(IndexStream& file, const RecordHeader& header, std::int32_t position) {
  unsigned char expected[kRinRecordSize];
  encodeRinEntry(header.key, position, expected);
  const unsigned char* stored = file.next(kRinRecordSize);
  return stored && std::memcmp(stored, expected, kRinRecordSize) == 0;
}

bool IndexProof::seenBefore(const RecordHeader& header) {
  switch (numbered_.note(header.key)) {
    case NumberedTagsSeen::Outcome::kNew:
      return false;
    case NumberedTagsSeen::Outcome::kSeen:
      return true;
    case NumberedTagsSeen::Outcome::kNoMemory:
      failIndexMemory(gedcomPath_);
    case NumberedTagsSeen::Outcome::kNotHere:
      break;
  }
  return !names_.insert(header.key);
}

// The next tag record: the record the build would append, at the end of its
// bucket's chain.
bool IndexProof::takeTag(const RecordHeader& header, std::int32_t position, std::int32_t number) {
  unsigned char expected[kTagRecordSize];
  encodeTagRecord(tagRecordOf(header.key, position, number), expected);
  const unsigned char* stored = tagIndex_.next(kTagRecordSize);
  if (!stored) return false;
  // The link to the next record of the bucket is known only when that comes.
  if (std::memcmp(stored, expected, kNextField) != 0 ||
      std::memcmp(stored + kNumberField, expected + kNumberField, kTagRecordSize - kNumberField) != 0) {
    return false;
  }
  std::int32_t bucket = header.key.bucket();
  std::int32_t tail = tail_[bucket];
  bool linked = tail == 0 ? decodeBucketHead(heads_, bucket) == nextIndex_
                          : tailNext_[bucket] == tagRecordPosition(nextIndex_);
  tail_[bucket] = nextIndex_++;
  tailNext_[bucket] = storedNext(stored);
  return linked;
}

// Every chain ends at its last record, and buckets without one are empty.
bool IndexProof::chainsEnd() {
  for (std::int32_t b = 0; b < kBucketCount; ++b) {
    if (tail_[b] == 0 ? decodeBucketHead(heads_, b) != 0 : tailNext_[b] != 0) return false;
  }
  return true;
}

// Whether the sizes of the files can be those of an index at all: whole
// records after the bucket heads, whole entries.
bool sizesFit(const GedcomState& s) {
  auto tagIndex = platform::fileStatus(s.tagIndexName);
  auto rins = platform::fileStatus(s.rinName);
  auto mrins = platform::fileStatus(s.mrinName);
  return tagIndex && rins && mrins && tagIndex->size >= kBucketAreaSize &&
         (tagIndex->size - kBucketAreaSize) % kTagRecordSize == 0 && rins->size % kRinRecordSize == 0 &&
         mrins->size % kRinRecordSize == 0;
}

}  // namespace

bool indexMatchesGedcom(const char* gedcomPath) {
  const GedcomState& s = moduleState();
  if (!sizesFit(s)) return false;
  // Large for the stack: the chain ends of every bucket.
  auto proof = std::make_unique<IndexProof>(gedcomPath, s);
  return proof->run();
}

}  // namespace gedcom
