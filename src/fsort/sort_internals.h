// The pieces of the external sort: its one module state, the temporary files,
// the buffer pool, the record operations, the sort pass and the merge passes.
// fsort() strings them together; tests reach the pieces here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

#include "fsort/fsort.h"
#include "platform/file.h"

namespace fsort {

/// Guard byte written after every block the pool fills by index arithmetic.
constexpr unsigned char kGuardByte = 'U';
/// Most string buffers the pool takes.
constexpr int kMaxStringBuffers = 10;
/// Largest table of record references tried first.
constexpr std::uint16_t kTableEntries = 10000;
/// The table search gives up at this count.
constexpr std::uint16_t kTableFloor = 200;
/// A string buffer is not shrunk below this usable size.
constexpr std::uint16_t kBufferFloor = 32000;

/// Room for a directory path the system accepts, its '/' and its NUL.
constexpr std::size_t kDirTextSize = 4096 + 2;
/// The private directory: the directory text, "fsort" and six random characters.
constexpr std::size_t kPrivateDirSize = kDirTextSize + 16;
/// The private directory, '/' and "S".
constexpr std::size_t kTmpPrefixSize = kPrivateDirSize + 4;
/// The prefix, four hexadecimal digits and ".TMP".
constexpr std::size_t kTmpNameSize = kTmpPrefixSize + 12;

struct StringBuffer {
  char* address = nullptr;
  std::uint16_t usableSize = 0;
};

struct BufferPool {
  char** strPtrs = nullptr;
  std::uint16_t tableCapacity = 0;
  /// Second copy of the table's address, compared by the integrity checks.
  char** checkCopy = nullptr;
  char* readBuf1 = nullptr;
  char* readBuf2 = nullptr;
  StringBuffer slots[kMaxStringBuffers];
  std::int16_t slotCount = 0;
  std::int16_t current = 0;
  std::uint16_t used = 0;
};

/// Called before each two-way merge with the names of its inputs and output.
using MergeObserver = std::function<void(const char* first, const char* second, const char* output)>;

/// A record with its key, for a request with a keyed comparison.
struct KeyedRecord {
  char* record;
  RecordKey key;
  std::size_t length;  // the record's strlen
};

/// A record's place in the run (in the table of KeyedRecord) and its key's
/// first two words (0 where they do not order records), for sorting a run.
struct RunEntry {
  std::uint64_t lead;
  std::uint64_t next;
  std::uint16_t index;
};

/// A key kept for a record of a temporary file, with the length of the
/// record it was made for.
struct KeptKey {
  RecordKey key;
  std::uint32_t length;
};

/// The keys of one temporary file's records in file order, kept from the
/// file's writing to its reading, so that a merge need not prepare them again.
struct KeptKeys {
  KeptKey* keys = nullptr;
  std::uint32_t count = 0;
  std::uint32_t capacity = 0;
};

/// Most bytes of kept keys at one time: the keys of files beyond it are
/// prepared again when the files are read, so that memory stays bounded.
constexpr std::size_t kKeptKeyBytes = std::size_t{8} << 20;

struct SortState {
  /// Empty (current directory) or a path ending in '/'.
  char tmpDir[kDirTextSize] = "";
  /// The private directory made for this sort; empty when there is none.
  char privateDir[kPrivateDirSize] = "";
  char tmpPrefix[kTmpPrefixSize] = "";
  std::uint16_t tmpCounter = 0;
  /// Records placed in the current run; the table entry that takes the next one.
  std::uint16_t recordCount = 0;
  /// Record length L of the running sort.
  std::uint16_t recordLength = kRecordLength;
  /// The request being served (the in-memory sort reaches its comparison here).
  const SortRequest* request = nullptr;
  BufferPool pool;
  MergeObserver onMerge;
  /// Room for a run's records with their keys (malloc'd; nullptr until a keyed sort needs it).
  KeyedRecord* keyed = nullptr;
  std::uint16_t keyedCapacity = 0;
  /// The run's places in `keyed` in sorted order (malloc'd with `keyed`,
  /// followed by as much room again).
  RunEntry* runOrder = nullptr;
  /// True when the current run was sorted by its keys: then the record in
  /// table entry i has the key keyed[runOrder[i].index].key.
  bool runKeyed = false;
  /// Kept keys by temporary file number (malloc'd, `keptSlots` entries) and their bytes in all.
  KeptKeys* kept = nullptr;
  std::uint32_t keptSlots = 0;
  std::size_t keptBytes = 0;
  /// Most bytes of kept keys: kKeptKeyBytes unless a test lowers it.
  std::size_t keptLimit = kKeptKeyBytes;
};

/// The module's one state, defined in sort_state.cpp.
extern SortState theSortState;
inline SortState& sortState() { return theSortState; }
/// Gives back any pool memory and private directory, then restores the initial state.
void resetSortState();

// Temporary files.

/// Chooses the temporary directory from "TMP", "tmp", "TEMP", "temp" or "/tmp";
/// warns and takes the current directory when it cannot be examined.
void findTmpDir();
/// Makes the private directory inside the chosen one and sets the name prefix; ends the run on failure.
void makePrivateDir();
/// Deletes what is left in the private directory and the directory itself.
void removePrivateDir();
/// Writes the name of temporary file `number` into `out` (kTmpNameSize characters).
void tmpFileName(std::uint16_t number, char* out);
/// Deletes `name`; reports a failure and goes on. Returns 0 on success.
int deleteTmp(const char* name);

// Kept keys.

/// Room for the keys of up to `records` records of temporary file `number`;
/// nullptr when memory or the limit does not allow it. The keys of other
/// files may move: take their addresses from keptKeys afterwards.
KeptKeys* keepKeys(std::uint16_t number, std::uint32_t records);
/// The keys kept for temporary file `number`; nullptr when there are none.
KeptKeys* keptKeys(std::uint16_t number);
/// Adds the key of the record written next to `keys` (which may be nullptr).
inline void keepKey(KeptKeys* keys, const RecordKey& key, std::size_t length) {
  if (keys && keys->count < keys->capacity) keys->keys[keys->count++] = KeptKey{key, static_cast<std::uint32_t>(length)};
}
/// Gives back the keys of temporary file `number`.
void dropKeys(std::uint16_t number);
/// Gives back every kept key.
void dropAllKeys();

// The pool.

/// Allocates the table, the read buffers and the string buffers; failures end the run.
void poolAllocate(const SortRequest& request);
/// Notes that record `index` of `length` was stored; sets the place of the next one.
void poolPlace(const SortRequest& request, std::uint16_t index, int length);
/// True when the run must end now that `count` records are placed.
bool poolFull(std::uint16_t count);
/// Empties the pool for the next run.
void poolReset();
/// Checks the guards and frees the pool; a damaged buffer guard ends the run.
void poolRelease(const SortRequest& request);
/// The table's guard byte.
unsigned char& tableGuard();

// Records.

/// Reads one line of at most maxLength - 1 characters (its newline counted) into
/// `destination` without its newline; returns the count read, 0 at end of input.
int readRecord(platform::File& in, char* destination, int maxLength);
namespace plain {
/// Writes the record and a newline; false when the write failed: the plain
/// twin of RunReader::writeLast for the tests.
bool writeRecord(platform::File& out, const char* record);
}  // namespace plain

// Passes.

/// Orders `count` entries by lead, stably, through `spare` (room for as many).
void orderByLead(RunEntry* entries, RunEntry* spare, std::size_t count);
/// Cuts the input into sorted runs in temporary files 0, 1, ....
void sortPass(const SortRequest& request);
/// Writes the current run in table order to `name`, keeping its records' keys
/// in `keys` (which may be nullptr).
void writeRun(const SortRequest& request, const char* name, KeptKeys* keys = nullptr);
/// Merges all runs and writes the output.
void mergePasses(const SortRequest& request);
/// Merges the sorted files `first` and `second` into `output`.
void mergeTwo(const SortRequest& request, const char* first, const char* second, const char* output);
/// The same, taking the keys kept for the inputs (each may be nullptr) and
/// keeping the output's keys in `outputKeys` (which may be nullptr).
void mergeTwo(const SortRequest& request, const char* first, const char* second, const char* output,
              const KeptKeys* firstKeys, const KeptKeys* secondKeys, KeptKeys* outputKeys);

// Writing and reading sorted files.

/// Gathers records for a file opened to write in a large block of its own and
/// hands the file a whole block at a time, which then goes straight to the
/// system. Without memory for the block it writes to the file directly.
class RunWriter {
 public:
  /// The block's size: larger than the file's own buffer, so that a full
  /// block goes straight to the system.
  static constexpr std::size_t kBlockBytes = 2 * platform::File::kWriteBufferSize;

  explicit RunWriter(platform::File& file);
  ~RunWriter();
  RunWriter(const RunWriter&) = delete;
  RunWriter& operator=(const RunWriter&) = delete;

  /// Writes `size` bytes; false when a write failed.
  bool write(const char* data, std::size_t size) {
    if (static_cast<std::size_t>(limit_ - end_) < size) return writeSlow(data, size);
    if (size == 0) return true;  // also without a block, where end_ is null
    std::memcpy(end_, data, size);
    end_ += size;
    return true;
  }
  /// Writes `length` characters and a newline.
  bool writeLine(const char* text, std::size_t length);
  /// Hands the file what the block holds; false when a write failed.
  bool flush();

 private:
  bool writeSlow(const char* data, std::size_t size);

  platform::File& file_;
  char* block_ = nullptr;
  char* end_ = nullptr;
  char* limit_ = nullptr;
};

/// Gives the records of a temporary file one by one in `spare`
/// (recordLength + 1 bytes), as readRecord(file, spare, recordLength + 1)
/// would; a record that a line end ends within the record length is taken
/// from where it lies in the file's read buffer. (Temporary files hold
/// records of up to recordLength - 1 characters and a newline: the room for
/// both keeps a full-length record whole.)
class RunReader {
 public:
  /// The read buffer the files it reads are best opened with.
  static constexpr std::size_t kReadBufferSize = 128 * 1024;

  RunReader(platform::File& file, std::uint16_t recordLength, char* spare)
      : file_(file), recordLength_(recordLength), spare_(spare) {}
  RunReader(const RunReader&) = delete;
  RunReader& operator=(const RunReader&) = delete;

  /// The next record (NUL-terminated, in `spare`), nullptr at the end of the file.
  char* next();
  /// strlen of the record next() gave last.
  std::size_t lastLength() const { return lastLength_; }
  /// Writes that record and a newline, as plain::writeRecord would.
  bool writeLast(RunWriter& out) { return out.writeLine(spare_, lastLength_); }

 private:
  platform::File& file_;
  const std::size_t recordLength_;
  char* const spare_;
  std::size_t lastLength_ = 0;
};

/// Prints "Unable to open %s" and the error, then ends the run with status -1.
[[noreturn]] void failOpen(const char* name);
/// Ends the run when `file` had a read error.
void checkRead(const platform::File& file, const char* name);

}  // namespace fsort
