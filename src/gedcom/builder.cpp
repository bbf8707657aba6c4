// buildIndex: one sequential pass over the GEDCOM file. The tag index is
// composed in memory (its chains are walked there) and written out whole at
// the end; all three files are written under temporary names and renamed
// into place only once complete, so a failed build never leaves files that a
// later run would take for a current index.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "gedcom/builder_report.h"
#include "gedcom/index.h"
#include "gedcom/lines.h"
#include "gedcom/state.h"
#include "platform/alloc.h"
#include "platform/fatal.h"
#include "platform/file.h"
#include "platform/filestatus.h"

namespace gedcom {
namespace {

constexpr const char* kTemporarySuffix = ".$$$";
constexpr std::size_t kTemporaryCapacity = kNameCapacity + 8;
constexpr std::size_t kWriteBufferSize = 64 * 1024;  // also the GEDCOM read buffer
constexpr std::size_t kChunkRecords = 8192;
constexpr std::size_t kMaxChunks = (std::size_t{1} << 31) / kTagRecordSize / kChunkRecords + 1;

// What a chain walk looks at, kept apart from the records so that a walk
// touches little memory: the raw hash of the name (a cheap first test for
// equal names), the number of the next record of the chain (0 at its end) and
// the bucket of the name.
struct ChainLink {
  std::uint32_t nameHash;
  std::int32_t next;
  std::int32_t bucket;
};

struct RecordChunk {
  HashTagRecord records[kChunkRecords];
  ChainLink links[kChunkRecords];
};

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
  void indexRecord(const char* line);
  void addRin(FileKind kind, const char* tag, std::int32_t position);
  void addTag(const char* tag, std::int32_t position, std::int32_t number);
  void appendRecord(const char* tag, std::int32_t position, std::int32_t number,
                    std::uint32_t nameHash, std::int32_t bucket);
  HashTagRecord& record(std::int32_t number);
  ChainLink& link(std::int32_t number);
  void writeTagIndex();
  void closeFiles();
  void renameIntoPlace();

  [[noreturn]] void failWrite(FileKind kind);
  [[noreturn]] void reportMisposition(std::int32_t head, std::int32_t readNumber,
                                      const char* tag, std::int32_t bucket,
                                      const HashTagRecord& read);
  void removeTemporaries();

  const char* gedcomPath_;
  GedcomState& s_;
  const char* finalName_[3];
  char temporaryName_[3][kTemporaryCapacity];
  platform::File gedcom_;
  platform::File out_[3];
  bool created_[3] = {false, false, false};

  std::int32_t nextIndex_ = 1;
  std::int32_t individuals_ = 0;
  std::int32_t families_ = 0;
  RecordChunk* chunks_[kMaxChunks] = {};
  std::size_t chunkCount_ = 0;
};

IndexBuild::IndexBuild(const char* gedcomPath, GedcomState& state)
    : gedcomPath_(gedcomPath), s_(state) {
  finalName_[kTagIndex] = s_.tagIndexName;
  finalName_[kRin] = s_.rinName;
  finalName_[kMrin] = s_.mrinName;
  for (int k = 0; k < 3; ++k) {
    std::snprintf(temporaryName_[k], kTemporaryCapacity, "%s%s", finalName_[k], kTemporarySuffix);
  }
}

IndexBuild::~IndexBuild() {
  for (std::size_t i = 0; i < chunkCount_; ++i) platform::release(chunks_[i]);
}

void IndexBuild::run() {
  openFiles();
  char line[kBuildLineLimit];
  while (nextRecordLine(gedcom_, line)) indexRecord(line);
  if (gedcom_.hadError()) {
    int error = errno;
    removeTemporaries();
    platform::fatal(-1, stderr, "Unable to read %s: %s\n", gedcomPath_, platform::errorText(error));
  }
  gedcom_.close();
  writeTagIndex();
  closeFiles();
  renameIntoPlace();
}

void IndexBuild::openFiles() {
  gedcom_ = platform::File::open(gedcomPath_, "r");
  if (!gedcom_) platform::fatal(-1, stdout, "Unable to open %s\n", gedcomPath_);
  std::setvbuf(gedcom_.stream(), nullptr, _IOFBF, kWriteBufferSize);
  for (int k = 0; k < 3; ++k) {
    out_[k] = platform::File::open(temporaryName_[k], "wb");
    if (!out_[k]) {
      removeTemporaries();
      platform::fatal(-1, stdout, "Unable to open %s for writting\n", finalName_[k]);
    }
    created_[k] = true;
    std::setvbuf(out_[k].stream(), nullptr, _IOFBF, kWriteBufferSize);
  }
  // From a known position on, telling the position of each line costs no system call.
  gedcom_.seek(0, SEEK_SET);
}

void IndexBuild::indexRecord(const char* line) {
  std::int32_t position = lastLinePos();
  // A record line carries two '@'s (gedLevel checked): tag between, type after.
  char tag[kRecordNameSize];
  gedXref(line, tag);
  const char* type = std::strchr(std::strchr(line, '@') + 1, '@') + 1;
  std::int32_t number = 0;
  if (std::strstr(type, "INDI")) {
    number = ++individuals_;
    addRin(kRin, tag, position);
  }
  if (std::strstr(type, "FAM")) {
    number = ++families_;
    addRin(kMrin, tag, position);
  }
  addTag(tag, position, number);
}

void IndexBuild::addRin(FileKind kind, const char* tag, std::int32_t position) {
  RinRecord entry = {};
  std::memcpy(entry.name, tag, strnlen(tag, kRecordNameSize - 1));
  entry.offset = position;
  unsigned char bytes[kRinRecordSize];
  encodeRinRecord(entry, bytes);
  if (!out_[kind].write(bytes, sizeof bytes)) failWrite(kind);
}

HashTagRecord& IndexBuild::record(std::int32_t number) {
  auto index = static_cast<std::size_t>(number - 1);
  return chunks_[index / kChunkRecords]->records[index % kChunkRecords];
}

ChainLink& IndexBuild::link(std::int32_t number) {
  auto index = static_cast<std::size_t>(number - 1);
  return chunks_[index / kChunkRecords]->links[index % kChunkRecords];
}

void IndexBuild::appendRecord(const char* tag, std::int32_t position, std::int32_t number,
                              std::uint32_t nameHash, std::int32_t bucket) {
  auto index = static_cast<std::size_t>(nextIndex_ - 1);
  if (index / kChunkRecords >= chunkCount_) {
    void* chunk = chunkCount_ < kMaxChunks ? platform::allocate(sizeof(RecordChunk)) : nullptr;
    if (!chunk) {
      removeTemporaries();
      platform::fatal(-1, stderr, "Unable to allocate memory to index %s\n", gedcomPath_);
    }
    chunks_[chunkCount_++] = static_cast<RecordChunk*>(chunk);
  }
  HashTagRecord& added = record(nextIndex_);
  std::memset(&added, 0, sizeof added);
  std::memcpy(added.name, tag, strnlen(tag, kRecordNameSize - 1));
  added.offset = position;
  added.next = 0;
  added.number = number;
  link(nextIndex_) = ChainLink{nameHash, 0, bucket};
  ++nextIndex_;
}

// A new tag goes to the end of its bucket's chain, so chains keep file order.
void IndexBuild::addTag(const char* tag, std::int32_t position, std::int32_t number) {
  std::uint32_t nameHash = hashBytes(tag, std::strlen(tag));
  auto bucket = static_cast<std::int32_t>(nameHash % kHashModulus % kBucketCount);
  std::int32_t head = getHashPointer(bucket);
  if (head == 0) {
    setHashPointer(bucket, nextIndex_);
    appendRecord(tag, position, number, nameHash, bucket);
    return;
  }
  std::int32_t current = head;
  for (;;) {
    if (current < 1 || current >= nextIndex_) {
      reportMisposition(head, current, tag, bucket, HashTagRecord{});
    }
    ChainLink& read = link(current);
    if (read.nameHash == nameHash && std::strcmp(record(current).name, tag) == 0) {
      std::printf("Error, %s has two tags of the same name.\n", gedcomPath_);
      std::printf("%s found twice.  Ignoring second one.\n", tag);
      return;
    }
    // The bucket was computed from the record's name when it was added.
    if (read.bucket != bucket) reportMisposition(head, current, tag, bucket, record(current));
    if (read.next == 0) {
      read.next = nextIndex_;
      record(current).next = static_cast<std::int32_t>(tagRecordPosition(nextIndex_));
      appendRecord(tag, position, number, nameHash, bucket);
      return;
    }
    current = read.next;
  }
}

void IndexBuild::writeTagIndex() {
  unsigned char buffer[kWriteBufferSize];
  for (std::int32_t b = 0; b < kBucketCount; ++b) {
    platform::encodeLE32(buffer + 4 * b, getHashPointer(b));
  }
  if (!out_[kTagIndex].write(buffer, kBucketAreaSize)) failWrite(kTagIndex);
  std::size_t used = 0;
  for (std::int32_t n = 1; n < nextIndex_; ++n) {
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

void IndexBuild::renameIntoPlace() {
  for (int k = 0; k < 3; ++k) {
    if (std::rename(temporaryName_[k], finalName_[k]) != 0) {
      int error = errno;
      // Leave no mix of new and old files that could pass for a current index.
      for (const char* name : finalName_) {
        auto status = platform::fileStatus(name);
        if (status && !status->isDirectory) platform::removeFile(name);
      }
      removeTemporaries();
      platform::fatal(-1, stderr, "Unable to rename %s to %s: %s\n", temporaryName_[k],
                      finalName_[k], platform::errorText(error));
    }
    created_[k] = false;
  }
}

void IndexBuild::failWrite(FileKind kind) {
  int error = errno;
  std::printf(kind == kTagIndex ? "Unable to write to index file %s\n"
                                : "Unable to write to rin file %s\n",
              finalName_[kind]);
  removeTemporaries();
  errno = error;
  platform::fatalWriteError(finalName_[kind]);
}

void IndexBuild::reportMisposition(std::int32_t head, std::int32_t readNumber, const char* tag,
                                   std::int32_t bucket, const HashTagRecord& read) {
  MispositionReport report;
  report.actualLocation = tagRecordPosition(readNumber) + kTagRecordSize;
  report.calculatedLocation = tagRecordPosition(head);
  report.nextIndex = nextIndex_;
  report.tag = tag;
  report.readName = read.name;
  report.bucket = bucket;
  report.readBucket = tagBucket(read.name);
  report.head = head;
  printMispositionReport(report);
  removeTemporaries();
  platform::exitProgram(-1);
}

void IndexBuild::removeTemporaries() {
  for (int k = 0; k < 3; ++k) {
    out_[k].close();
    if (created_[k]) platform::removeFile(temporaryName_[k]);
    created_[k] = false;
  }
}

}  // namespace

void printMispositionReport(const MispositionReport& report) {
  std::printf("Internal error, miss possitioned\n");
  std::printf("Actual loc 0x%lx, calculated loc 0x%lx\n", report.actualLocation,
              report.calculatedLocation);
  std::printf("nextIndex %d\n", report.nextIndex);
  std::printf("cptr1 %s\n", report.tag);
  std::printf("hashTagRecordTmp.name %s\n", report.readName);
  std::printf("Results %ld Results2 %ld\n", report.bucket, report.readBucket);
  std::printf("hashPointers[results] %ld\n", report.head);
  std::printf("location 0x%lx\n", report.calculatedLocation);
}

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
