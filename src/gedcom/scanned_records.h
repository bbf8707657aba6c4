// The record headers of a GEDCOM file found on a thread of their own, a few
// batches ahead of what takes them (the index build, its proof), so that
// finding them and taking them go on at once (internal to the module).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gedcom/lines.h"
#include "platform/console.h"
#include "platform/file.h"

namespace gedcom {

/// Record headers found by a RecordLineScanner, in file order: their texts
/// one after another, each with its NUL, and the position of each.
struct RecordLineBatch {
  std::string texts;
  std::vector<std::int32_t> positions;
  bool last = false;  // the file ends with these
  /// The scan ended with a fatal end after these (memory ran out): its
  /// status, and what it printed.
  bool ended = false;
  int endedStatus = -1;
  platform::HeldText message;
  void clear() {
    texts.clear();
    positions.clear();
    last = ended = false;
    message.clear();
  }
};

/// The record headers of a file, found by a RecordLineScanner on a thread of
/// its own; where no thread can be started, the scanner runs in nextBatch.
/// The file is read only by the scanner while the object lives.
class ScannedRecordLines {
 public:
  static constexpr std::size_t kBatchRecords = 4096;

  explicit ScannedRecordLines(platform::File& file);
  ~ScannedRecordLines();
  ScannedRecordLines(const ScannedRecordLines&) = delete;
  ScannedRecordLines& operator=(const ScannedRecordLines&) = delete;

  /// The next batch, valid until the next call; nullptr after the last one.
  /// (A read that failed ends the scan; the file says so then.) A fatal end
  /// of the scanner's ends the run here, after the batch before it was taken,
  /// as it would have where the scanner runs in line.
  const RecordLineBatch* nextBatch();

  /// Hands each record header of the batches to come to `take(line,
  /// position)` (`line` up to its NUL), in file order, until `take` gives
  /// false; false then.
  template <class Take>
  bool takeAll(Take take) {
    while (const RecordLineBatch* batch = nextBatch()) {
      const char* line = batch->texts.data();
      for (std::int32_t position : batch->positions) {
        if (!take(line, position)) return false;
        line += std::strlen(line) + 1;
      }
    }
    return true;
  }

 private:
  static constexpr std::size_t kBatches = 3;
  void fill(RecordLineBatch& batch);
  void fillAsWorker(RecordLineBatch& batch);
  void scanAll();

  RecordLineScanner scanner_;
  RecordLineBatch batches_[kBatches];
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Batches [done_, filled_) wait or are being taken; the one being filled is never among them.
  std::size_t filled_ = 0;
  std::size_t taken_ = 0;
  std::size_t done_ = 0;
  bool stopped_ = false;
  const RecordLineBatch* previous_ = nullptr;  // the batch given out last
};

}  // namespace gedcom
