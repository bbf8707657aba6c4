// The sort pass: the input becomes sorted runs, one temporary file each.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "fsort/sort_internals.h"
#include "platform/alloc.h"
#include "platform/fatal.h"

namespace fsort {
namespace {

int compareEntries(const void* first, const void* second) {
  return sortState().request->compare(static_cast<const char* const*>(first),
                                      static_cast<const char* const*>(second));
}

// Room for the keys of a full run and its order (with as much again to
// order it through); false when there is none to be had.
bool keyedRoom(SortState& s) {
  if (s.keyed && s.runOrder && s.keyedCapacity >= s.pool.tableCapacity) return true;
  platform::release(s.keyed);
  platform::release(s.runOrder);
  s.keyed = static_cast<KeyedRecord*>(platform::allocate(sizeof(KeyedRecord) * s.pool.tableCapacity));
  s.runOrder = static_cast<RunEntry*>(platform::allocate(2 * sizeof(RunEntry) * s.pool.tableCapacity));
  s.keyedCapacity = s.keyed && s.runOrder ? s.pool.tableCapacity : 0;
  return s.keyedCapacity != 0;
}

// The references sorted with each record's key worked out once, in the order
// a stable sort by the comparison gives (the standard array sort merges
// stably): records the comparison finds equal keep their order in the run.
// Small entries move, each with its key's first two words.
void sortRunKeyed(const SortRequest& request, SortState& s) {
  KeyedRecord* records = s.keyed;
  RunEntry* order = s.runOrder;
  const unsigned ordered = request.orderedWords;
  for (std::uint16_t i = 0; i < s.recordCount; ++i) {
    records[i].record = s.pool.strPtrs[i];
    records[i].length = std::strlen(records[i].record);
    request.prepare(records[i].record, records[i].length, records[i].key);
    order[i] = RunEntry{ordered > 0 ? records[i].key.words[0] : 0, ordered > 1 ? records[i].key.words[1] : 0, i};
  }
  CompareKeyedFn compare = request.compareKeyed;
  auto before = [records, compare, ordered](const RunEntry& a, const RunEntry& b) {
    if (a.lead != b.lead) return a.lead < b.lead;
    if (a.next != b.next) return a.next < b.next;
    const KeyedRecord& x = records[a.index];
    const KeyedRecord& y = records[b.index];
    int result = orderByWords(x.key, y.key, ordered);
    if (result == 0) result = compare(x.record, x.key, y.record, y.key);
    return result != 0 ? result < 0 : a.index < b.index;
  };
  // Ordered by lead first without comparisons, then each group of equal leads
  // by the whole order; `before` orders all entries, so this is its order.
  orderByLead(order, order + s.keyedCapacity, s.recordCount);
  for (std::uint16_t i = 0; i < s.recordCount;) {
    auto end = static_cast<std::uint16_t>(i + 1);
    while (end < s.recordCount && order[end].lead == order[i].lead) ++end;
    if (end - i > 1) std::sort(order + i, order + end, before);
    i = end;
  }
  for (std::uint16_t i = 0; i < s.recordCount; ++i) s.pool.strPtrs[i] = records[order[i].index].record;
}

// Only the references move; the records stay where they were read.
void sortRun(const SortRequest& request) {
  SortState& s = sortState();
  s.request = &request;
  s.runKeyed = request.prepare && request.compareKeyed && keyedRoom(s);
  if (s.runKeyed) {
    sortRunKeyed(request, s);
    return;
  }
  std::qsort(s.pool.strPtrs, s.recordCount, sizeof(char*), compareEntries);
}

// Room for the keys of the run about to be written, which the merges read.
KeptKeys* runKeys() {
  SortState& s = sortState();
  return s.runKeyed ? keepKeys(s.tmpCounter, s.recordCount) : nullptr;
}

}  // namespace

void orderByLead(RunEntry* entries, RunEntry* spare, std::size_t count) {
  if (count < 2) return;
  constexpr int kBytes = sizeof(std::uint64_t);
  std::uint32_t counts[kBytes][256] = {};
  for (std::size_t i = 0; i < count; ++i) {
    for (int b = 0; b < kBytes; ++b) ++counts[b][(entries[i].lead >> (8 * b)) & 0xFF];
  }
  RunEntry* from = entries;
  RunEntry* to = spare;
  for (int b = 0; b < kBytes; ++b) {
    const std::uint32_t* byteCounts = counts[b];
    const int shift = 8 * b;
    if (byteCounts[(from[0].lead >> shift) & 0xFF] == count) continue;  // a byte all entries share
    std::uint32_t next[256];
    std::uint32_t sum = 0;
    for (int c = 0; c < 256; ++c) {
      next[c] = sum;
      sum += byteCounts[c];
    }
    for (std::size_t i = 0; i < count; ++i) to[next[(from[i].lead >> shift) & 0xFF]++] = from[i];
    std::swap(from, to);
  }
  if (from != entries) std::memcpy(entries, from, count * sizeof(RunEntry));
}

void writeRun(const SortRequest& request, const char* name, KeptKeys* keys) {
  SortState& s = sortState();
  char* const* entries = s.pool.strPtrs;
  platform::File file = platform::File::open(name, "w");
  if (!file) failOpen(name);
  RunWriter out(file);
  if (!s.runKeyed) keys = nullptr;
  std::size_t previousLength = 0;
  for (std::uint16_t i = 0; i < s.recordCount; ++i) {
    // Records of different lengths differ; the length is needed for the write.
    const KeyedRecord* keyed = s.runKeyed ? &s.keyed[s.runOrder[i].index] : nullptr;
    std::size_t length = keyed ? keyed->length : std::strlen(entries[i]);
    bool repeat = request.unique && i > 0 && length == previousLength &&
                  std::memcmp(entries[i], entries[i - 1], length) == 0;
    previousLength = length;
    if (repeat) continue;
    if (!out.writeLine(entries[i], length)) platform::fatalWriteError(name);
    if (keys) keepKey(keys, keyed->key, length);
  }
  if (!out.flush() || !file.close()) platform::fatalWriteError(name);
}

void sortPass(const SortRequest& request) {
  SortState& s = sortState();
  BufferPool& pool = s.pool;
  platform::File in = platform::File::open(request.inputName, "r");
  if (!in) failOpen(request.inputName);
  s.recordCount = 0;
  s.tmpCounter = 0;
  char name[kTmpNameSize];
  tmpFileName(s.tmpCounter, name);
  for (;;) {
    int length = readRecord(in, pool.strPtrs[s.recordCount], s.recordLength);
    if (length == 0) break;
    poolPlace(request, s.recordCount, length);
    ++s.recordCount;
    if (poolFull(s.recordCount)) {
      sortRun(request);
      writeRun(request, name, runKeys());
      ++s.tmpCounter;
      s.recordCount = 0;
      poolReset();
      tmpFileName(s.tmpCounter, name);
    }
  }
  checkRead(in, request.inputName);
  if (s.recordCount != 0) {
    sortRun(request);
    writeRun(request, name, runKeys());
    pool.current = 0;
    pool.used = 0;
  } else if (s.tmpCounter > 0) {
    --s.tmpCounter;
  } else {
    // An empty input is one empty run, which the merge passes copy.
    s.runKeyed = false;
    writeRun(request, name, nullptr);
  }
  in.close();
}

}  // namespace fsort
