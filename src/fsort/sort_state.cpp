/*
 * Tears down and resets the module's shared SortState between sorts, and ends the run with a
 * report when a file can't be opened or read.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fsort/sort_internals.h"
#include "platform/alloc.h"
#include "platform/fatal.h"

namespace fsort {

SortState theSortState;

void resetSortState() {
  SortState& s = sortState();
  BufferPool& pool = s.pool;
  platform::release(pool.readBuf1);
  platform::release(pool.readBuf2);
  platform::release(pool.checkCopy ? pool.checkCopy : pool.strPtrs);
  for (int slot = 0; slot < pool.slotCount; ++slot) platform::release(pool.slots[slot].address);
  // Must run before the state is overwritten below, since the directory's path is held in that
  // state.
  removePrivateDir();
  platform::release(s.keyed);
  platform::release(s.runOrder);
  dropAllKeys();
  s = SortState();
}

void failOpen(const char* name) {
  // Saved first, because printing the message may itself change errno.
  int error = errno;
  platform::printError("Unable to open %s\n", name);
  platform::fatal(-1, stderr, "Error = %d  %s\n", error, platform::errorText(error));
}

void checkRead(const platform::File& file, const char* name) {
  if (file.hadError()) platform::fatalReadError(name, file.errorNumber());
}

}  // namespace fsort
