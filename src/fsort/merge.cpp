// The merge passes: the two oldest sorted files become one, until one is left,
// which is copied to the output with consecutive duplicates dropped on request.
#include <cstring>

#include "fsort/sort_internals.h"
#include "platform/fatal.h"

namespace fsort {
namespace {

platform::File openOrFail(const char* name, const char* mode) {
  platform::File file = platform::File::open(name, mode);
  if (!file) failOpen(name);
  return file;
}

void closeOutput(platform::File& out, const char* name) {
  if (!out.close()) platform::fatalWriteError(name);
}

// Consecutive equal records are compared with a copy of the one before,
// which the block may have moved on from.
void copyFinal(const SortRequest& request, platform::File& in, const char* inName, platform::File& file) {
  BufferPool& pool = sortState().pool;
  RunReader reader(in, sortState().recordLength, pool.readBuf1);
  RunWriter out(file);
  char* previous = pool.readBuf2;
  bool first = true;
  while (char* record = reader.next()) {
    if (request.unique) {
      if (!first && std::strcmp(previous, record) == 0) continue;
      first = false;
      std::memcpy(previous, record, reader.lastLength() + 1);
    }
    if (!reader.writeLast(out)) platform::fatalWriteError(request.outputName);
  }
  // A read error leaves the output with every record read before it.
  if (!out.flush()) platform::fatalWriteError(request.outputName);
  checkRead(in, inName);
}

// The records of one input of a merge with their keys.
struct MergeInput {
  MergeInput(platform::File& file, char* spare, const SortRequest& request)
      : reader(file, sortState().recordLength, spare), request(request) {}

  bool advance() {
    record = reader.next();
    if (record && keyed()) request.prepare(record, reader.lastLength(), key);
    return record != nullptr;
  }
  bool keyed() const { return request.prepare && request.compareKeyed; }

  RunReader reader;
  const SortRequest& request;
  char* record = nullptr;
  RecordKey key{};
};

void putLast(MergeInput& input, RunWriter& out, const char* name) {
  if (!input.reader.writeLast(out)) platform::fatalWriteError(name);
}

}  // namespace

int mergeTwo(const SortRequest& request, const char* first, const char* second, const char* output) {
  BufferPool& pool = sortState().pool;
  platform::File a = openOrFail(first, "r");
  platform::File b = openOrFail(second, "r");
  platform::File outFile = openOrFail(output, "w");
  RunWriter out(outFile);
  // With a keyed comparison each record's key is worked out once, as it is read.
  MergeInput inA(a, pool.readBuf1, request);
  MergeInput inB(b, pool.readBuf2, request);
  const bool keyed = inA.keyed();
  bool haveA = inA.advance();
  bool haveB = inB.advance();
  while (haveA && haveB) {
    // Equal records leave the older file first.
    int order = keyed ? request.compareKeyed(inA.record, inA.key, inB.record, inB.key)
                      : request.compare(&inA.record, &inB.record);
    if (order > 0) {
      putLast(inB, out, output);
      haveB = inB.advance();
    } else {
      putLast(inA, out, output);
      haveA = inA.advance();
    }
  }
  for (; haveA; haveA = inA.reader.next() != nullptr) putLast(inA, out, output);
  for (; haveB; haveB = inB.reader.next() != nullptr) putLast(inB, out, output);
  if (!out.flush()) platform::fatalWriteError(output);
  checkRead(a, first);
  checkRead(b, second);
  a.close();
  b.close();
  closeOutput(outFile, output);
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
