// The merge passes: the two oldest sorted files become one, until one is left,
// which is copied to the output with consecutive duplicates dropped on request.
#include "fsort/sort_internals.h"
#include "platform/fatal.h"

namespace fsort {
namespace {

// Temporary files hold records of up to L - 1 characters and a newline; read
// with room for both, so that a full-length record does not come back split.
int tmpRecordLength() { return sortState().recordLength + 1; }

platform::File openOrFail(const char* name, const char* mode) {
  platform::File file = platform::File::open(name, mode);
  if (!file) failOpen(name);
  return file;
}

void put(platform::File& out, const char* record, const char* name) {
  if (!writeRecord(out, record)) platform::fatalWriteError(name);
}

void closeOutput(platform::File& out, const char* name) {
  if (!out.close()) platform::fatalWriteError(name);
}

void copyFinal(const SortRequest& request, platform::File& in, const char* inName, platform::File& out) {
  BufferPool& pool = sortState().pool;
  const char* ref1 = pool.readBuf1;
  const char* ref2 = pool.readBuf2;
  char* buffers[2] = {pool.readBuf1, pool.readBuf2};
  int current = 0;
  bool first = true;
  while (readRecord(in, buffers[current], tmpRecordLength()) != 0) {
    if (!request.unique) {
      put(out, buffers[current], request.outputName);
      continue;
    }
    if (first || sameRecord(&ref1, &ref2) != 0) put(out, buffers[current], request.outputName);
    first = false;
    current ^= 1;
  }
  checkRead(in, inName);
}

}  // namespace

int mergeTwo(const SortRequest& request, const char* first, const char* second, const char* output) {
  BufferPool& pool = sortState().pool;
  platform::File a = openOrFail(first, "r");
  platform::File b = openOrFail(second, "r");
  platform::File out = openOrFail(output, "w");
  const char* ref1 = pool.readBuf1;
  const char* ref2 = pool.readBuf2;
  const int length = tmpRecordLength();
  // With a keyed comparison each record's key is worked out once, as it is read.
  const bool keyed = request.prepare && request.compareKeyed;
  RecordKey key1{}, key2{};
  auto readA = [&] {
    bool have = readRecord(a, pool.readBuf1, length) != 0;
    if (have && keyed) request.prepare(pool.readBuf1, key1);
    return have;
  };
  auto readB = [&] {
    bool have = readRecord(b, pool.readBuf2, length) != 0;
    if (have && keyed) request.prepare(pool.readBuf2, key2);
    return have;
  };
  bool haveA = readA();
  bool haveB = readB();
  while (haveA && haveB) {
    // Equal records leave the older file first.
    int order = keyed ? request.compareKeyed(pool.readBuf1, key1, pool.readBuf2, key2) : request.compare(&ref1, &ref2);
    if (order > 0) {
      put(out, pool.readBuf2, output);
      haveB = readB();
    } else {
      put(out, pool.readBuf1, output);
      haveA = readA();
    }
  }
  for (; haveA; haveA = readRecord(a, pool.readBuf1, length) != 0) put(out, pool.readBuf1, output);
  for (; haveB; haveB = readRecord(b, pool.readBuf2, length) != 0) put(out, pool.readBuf2, output);
  checkRead(a, first);
  checkRead(b, second);
  a.close();
  b.close();
  closeOutput(out, output);
  return 0;
}

int mergePasses(const SortRequest& request) {
  SortState& s = sortState();
  char first[kTmpNameSize], second[kTmpNameSize], output[kTmpNameSize];
  ++s.tmpCounter;
  std::uint16_t i = 0;
  auto buildNames = [&] {
    tmpFileName(s.tmpCounter, output);
    tmpFileName(i, first);
    tmpFileName(static_cast<std::uint16_t>(i + 1), second);
  };
  buildNames();
  while (i + 1 < s.tmpCounter) {
    if (s.onMerge) s.onMerge(first, second, output);
    mergeTwo(request, first, second, output);
    deleteTmp(first);
    deleteTmp(second);
    i = static_cast<std::uint16_t>(i + 2);
    ++s.tmpCounter;
    buildNames();
  }
  platform::File last = openOrFail(first, "r");
  platform::File out = openOrFail(request.outputName, "w");
  copyFinal(request, last, first, out);
  deleteTmp(first);
  last.close();
  closeOutput(out, request.outputName);
  return 0;
}

}  // namespace fsort
