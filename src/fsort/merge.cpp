// The merge passes: the two oldest sorted files become one, until one is left,
// which is copied to the output with consecutive duplicates dropped on request.
#include <cstring>

#include "fsort/sort_internals.h"
#include "platform/fatal.h"

namespace fsort {
namespace {

platform::File openOrFail(const char* name, const char* mode) {
  platform::File file = platform::File::open(name, mode, RunReader::kReadBufferSize);
  if (!file) failOpen(name);
  return file;
}

void closeOutput(platform::File& out, const char* name) {
  if (!out.close()) platform::fatalWriteError(name);
}

// Consecutive equal records are compared with a copy of the one before,
// which the reader's next record overwrites.
void copyFinal(const SortRequest& request, platform::File& in, const char* inName, platform::File& file) {
  BufferPool& pool = sortState().pool;
  RunReader reader(in, sortState().recordLength, pool.readBuf1);
  RunWriter out(file);
  char* previous = pool.readBuf2;
  std::size_t previousLength = 0;
  bool first = true;
  while (char* record = reader.next()) {
    if (request.unique) {
      std::size_t length = reader.lastLength();
      if (!first && length == previousLength && std::memcmp(previous, record, length) == 0) continue;
      first = false;
      std::memcpy(previous, record, length + 1);
      previousLength = length;
    }
    if (!reader.writeLast(out)) platform::fatalWriteError(request.outputName);
  }
  // A read error leaves the output with every record read before it.
  if (!out.flush()) platform::fatalWriteError(request.outputName);
  checkRead(in, inName);
}

// The records of one input of a merge with their keys: kept ones where they
// match, prepared ones otherwise.
struct MergeInput {
  MergeInput(platform::File& file, char* spare, const SortRequest& request, const KeptKeys* kept)
      : reader(file, sortState().recordLength, spare), request(request), kept(kept) {}

  bool advance(bool wantKey) {
    record = reader.next();
    if (!record || !wantKey) return record != nullptr;
    length = reader.lastLength();
    if (kept && taken < kept->count && kept->keys[taken].length == length) {
      key = kept->keys[taken].key;
    } else {
      request.prepare(record, length, key);
    }
    ++taken;
    return true;
  }

  RunReader reader;
  const SortRequest& request;
  const KeptKeys* kept;
  std::uint32_t taken = 0;
  char* record = nullptr;
  std::size_t length = 0;
  RecordKey key{};
};

void putLast(MergeInput& input, RunWriter& out, const char* name, KeptKeys* outputKeys) {
  if (!input.reader.writeLast(out)) platform::fatalWriteError(name);
  keepKey(outputKeys, input.key, input.length);
}

}  // namespace

void mergeTwo(const SortRequest& request, const char* first, const char* second, const char* output) {
  mergeTwo(request, first, second, output, nullptr, nullptr, nullptr);
}

void mergeTwo(const SortRequest& request, const char* first, const char* second, const char* output,
              const KeptKeys* firstKeys, const KeptKeys* secondKeys, KeptKeys* outputKeys) {
  BufferPool& pool = sortState().pool;
  platform::File a = openOrFail(first, "r");
  platform::File b = openOrFail(second, "r");
  platform::File outFile = openOrFail(output, "w");
  RunWriter out(outFile);
  // With a keyed comparison each record comes with its key.
  const bool keyed = request.prepare && request.compareKeyed;
  if (!keyed) outputKeys = nullptr;
  MergeInput inA(a, pool.readBuf1, request, firstKeys);
  MergeInput inB(b, pool.readBuf2, request, secondKeys);
  bool haveA = inA.advance(keyed);
  bool haveB = inB.advance(keyed);
  while (haveA && haveB) {
    // Equal records leave the older file first.
    int order = 0;
    if (!keyed) {
      order = request.compare(&inA.record, &inB.record);
    } else if ((order = orderByWords(inA.key, inB.key, request.orderedWords)) == 0) {
      order = request.compareKeyed(inA.record, inA.key, inB.record, inB.key);
    }
    if (order > 0) {
      putLast(inB, out, output, outputKeys);
      haveB = inB.advance(keyed);
    } else {
      putLast(inA, out, output, outputKeys);
      haveA = inA.advance(keyed);
    }
  }
  // What is left is copied; its keys only matter when the output keeps them.
  const bool tailKeys = outputKeys != nullptr;
  for (; haveA; haveA = inA.advance(tailKeys)) putLast(inA, out, output, outputKeys);
  for (; haveB; haveB = inB.advance(tailKeys)) putLast(inB, out, output, outputKeys);
  if (!out.flush()) platform::fatalWriteError(output);
  checkRead(a, first);
  checkRead(b, second);
  a.close();
  b.close();
  closeOutput(outFile, output);
}

namespace {

// Merges files `i` and `i + 1` into the newest file with their kept keys; the
// output keeps its keys when both inputs had theirs.
void mergeKept(const SortRequest& request, const char* first, const char* second, const char* output,
               std::uint16_t i) {
  const auto next = static_cast<std::uint16_t>(i + 1);
  KeptKeys* outputKeys = nullptr;
  if (keptKeys(i) && keptKeys(next)) {
    outputKeys = keepKeys(sortState().tmpCounter, keptKeys(i)->count + keptKeys(next)->count);
  }
  mergeTwo(request, first, second, output, keptKeys(i), keptKeys(next), outputKeys);
}

}  // namespace

void mergePasses(const SortRequest& request) {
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
    mergeKept(request, first, second, output, i);
    deleteTmp(first);
    deleteTmp(second);
    dropKeys(i);
    dropKeys(static_cast<std::uint16_t>(i + 1));
    i = static_cast<std::uint16_t>(i + 2);
    ++s.tmpCounter;
    buildNames();
  }
  platform::File last = openOrFail(first, "r");
  platform::File out = openOrFail(request.outputName, "w");
  copyFinal(request, last, first, out);
  deleteTmp(first);
  dropKeys(i);
  last.close();
  closeOutput(out, request.outputName);
}

}  // namespace fsort
