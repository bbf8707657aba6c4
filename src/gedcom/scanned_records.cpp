#include "gedcom/scanned_records.h"

#include <cstring>
#include <optional>
#include <system_error>

#include "platform/fatal.h"
#include "platform/run_files.h"

namespace gedcom {

ScannedRecordLines::ScannedRecordLines(platform::File& file) : scanner_(file) {
  platform::CleanupSignalsHeld held;  // the scanner never takes them
  try {
    thread_ = std::thread([this] { scanAll(); });
  } catch (const std::system_error&) {
    // the scanner runs in nextBatch
  }
}

ScannedRecordLines::~ScannedRecordLines() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

const RecordLineBatch* ScannedRecordLines::nextBatch() {
  if (previous_) {
    // A scan that ended fatally ends the run once the records before it are taken.
    if (previous_->ended) {
      previous_->message.writeOut();
      platform::exitProgram(previous_->endedStatus);
    }
    if (previous_->last) return nullptr;
  }
  if (!thread_.joinable()) {
    batches_[0].clear();
    fillAsWorker(batches_[0]);
    previous_ = &batches_[0];
    return previous_;
  }
  std::unique_lock lock(mutex_);
  done_ = taken_;  // the batch given before is through
  changed_.notify_all();
  changed_.wait(lock, [this] { return filled_ > taken_; });
  previous_ = &batches_[taken_++ % kBatches];
  return previous_;
}

// A fatal end of the scan (memory that ran out) ends it: its message waits
// with the batch until the records found before it are taken.
void ScannedRecordLines::fillAsWorker(RecordLineBatch& batch) {
  platform::holdConsoleText(&batch.message);
  try {
    platform::WorkerEnds worker;
    fill(batch);
  } catch (const platform::WorkerEnded& ended) {
    batch.ended = batch.last = true;
    batch.endedStatus = ended.status;
  }
  platform::holdConsoleText(nullptr);
}

void ScannedRecordLines::fill(RecordLineBatch& batch) {
  char line[kBuildLineLimit];
  while (batch.positions.size() < kBatchRecords) {
    std::optional<std::int32_t> position = scanner_.next(line);
    if (!position) {
      batch.last = true;
      return;
    }
    batch.positions.push_back(*position);
    batch.texts.append(line, std::strlen(line) + 1);
  }
}

void ScannedRecordLines::scanAll() {
  for (std::size_t made = 0;; ++made) {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this, made] { return stopped_ || made - done_ < kBatches; });
      if (stopped_) return;
    }
    RecordLineBatch& batch = batches_[made % kBatches];
    batch.clear();
    fillAsWorker(batch);
    {
      std::lock_guard lock(mutex_);
      filled_ = made + 1;
    }
    changed_.notify_all();
    if (batch.last) return;
  }
}

}  // namespace gedcom
