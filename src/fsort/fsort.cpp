/*
 * Runs one external sort from start to finish: a sort pass, then the merge passes that write the
 * output. The steps work on one shared state, which points at the caller's request only while the
 * sort runs. The buffer pool must exist before the passes, and the private directory goes last,
 * after the merges are done with their files.
 */
#include "fsort/fsort.h"

#include <cstdio>

#include "fsort/sort_internals.h"
#include "platform/fatal.h"

namespace fsort {
namespace {

// The table of references must have come through the sort pass unharmed.
void checkTable() {
  const BufferPool& pool = sortState().pool;
  if (pool.strPtrs != pool.checkCopy) platform::printError("strPtrs modified 1\n");
  if (tableGuard() != kGuardByte) platform::printError("failed sanity test 1\n");
}

void checkRecordLength(const SortRequest& request) {
  if (request.recordLength < 2 || request.recordLength > kMaxRecordLength) {
    platform::fatal(-1, stderr, "Record length %u out of range 2 to %u\n",
                    static_cast<unsigned>(request.recordLength), static_cast<unsigned>(kMaxRecordLength));
  }
}

}  // namespace

// Overwrites names and comparisons, so callers fill in the request afterwards.
void fsortInit(SortRequest& request) {
  request.inputName[0] = '\0';
  request.outputName[0] = '\0';
  request.compare = nullptr;
  request.prepare = nullptr;
  request.compareKeyed = nullptr;
  request.orderedWords = 0;
  request.unique = 0;
  request.recordLength = kRecordLength;
}

void fsort(SortRequest& request) {
  checkRecordLength(request);
  SortState& s = sortState();
  s.request = &request;
  findTmpDir();
  makePrivateDir();
  poolAllocate(request);
  sortPass(request);
  checkTable();
  mergePasses(request);
  dropAllKeys();
  poolRelease(request);
  removePrivateDir();
  s.request = nullptr;
}

}  // namespace fsort
