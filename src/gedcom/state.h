// The one state of the gedcom module (internal to the module).
#pragma once

#include <cstdint>

#include "gedcom/charset.h"
#include "gedcom/hash.h"
#include "gedcom/index_format.h"
#include "gedcom/paged_file.h"
#include "gedcom/records.h"
#include "gedcom/tag_chains.h"

namespace gedcom {

/// Pages kept in memory: all of an index file (lookups jump all over it), and
/// enough of the GEDCOM file for the few regions that charts read at a time.
constexpr std::size_t kIndexFilePages = 256;   // 16 MiB
constexpr std::size_t kGedcomFilePages = 32;   // 2 MiB

/// hashPointers: two halves of 8192 heads, each block 16 bytes longer and
/// ending in a guard byte.
constexpr std::size_t kHalfEntries = 8192;
constexpr std::size_t kHalfBlockSize = kHalfEntries * 4 + 16;
constexpr unsigned char kGuardByte = 'U';

/// Records decoded lately, so that the many repeated requests of a chart cost
/// a copy. Only records whose decoding printed nothing are kept, so the
/// messages of a record still appear on every request.
constexpr std::size_t kCacheSlots = 1024;

struct DecodedRecords {
  std::int32_t personKey[kCacheSlots];  // RIN held by the slot, 0 when empty
  PersonRecord person[kCacheSlots];
  std::int32_t familyKey[kCacheSlots];  // MRIN held by the slot, 0 when empty
  FamilyRecord family[kCacheSlots];
};

struct GedcomState {
  // Hash
  bool mixTablePending = true;
  std::uint32_t mixTable[128] = {};
  unsigned char* hashHalves[2] = {nullptr, nullptr};

  // Names of the current GEDCOM file and of its index files
  char gedcomName[kNameCapacity] = {};
  char tagIndexName[kNameCapacity] = {};
  char rinName[kNameCapacity] = {};
  char mrinName[kNameCapacity] = {};

  // Open index (openIndex to closeIndex)
  PagedFile tagIndexFile;
  PagedFile rinFile;
  PagedFile mrinFile;
  PagedFile gedcomFile;
  TagChains tagChains;
  std::int32_t rinMax = 0;
  std::int32_t maxMrin = 0;
  Charset charset = Charset::kUnchanged;  // declared by the open file's header

  // Record decoders
  DecodedRecords decoded = {};
  std::uint64_t messagesPrinted = 0;
};

/// Forgets every decoded record (a new index is opened or closed).
void forgetDecodedRecords();

/// The one instance, defined beside the loader; reached on every line and
/// lookup, so without the guard of a function-local static.
extern GedcomState theGedcomState;
inline GedcomState& moduleState() { return theGedcomState; }

}  // namespace gedcom
