// The one state of the gedcom module (internal to the module).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gedcom/charset.h"
#include "gedcom/paged_file.h"
#include "gedcom/records.h"
#include "gedcom/tag_chains.h"

namespace gedcom {

/// Capacity (terminator included) of the index file names the module keeps.
constexpr std::size_t kNameCapacity = 4096;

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

/// A kept record holds its texts one after another, each with its NUL, so a
/// slot takes the bytes of short texts, not the room of whole converted lines.
/// A record whose texts do not fit is decoded again when asked for; the room is
/// twice what texts of one byte a column can fill.
constexpr std::size_t kPersonTexts = 12;
constexpr std::size_t kFamilyTexts = 2;
constexpr std::size_t kPackedPersonBytes =
    2 * (4 * (kNameColumns + 1) + 4 * (kPlaceColumns + 1 + kDateColumns + 1));
constexpr std::size_t kPackedFamilyBytes = 2 * (kPlaceColumns + 1 + kDateColumns + 1);

struct PackedPerson {
  std::int32_t fams;
  std::int32_t famc;
  std::int32_t firstFams;
  std::int32_t famsFound;
  std::int32_t rin;
  char sex;
  std::uint16_t length[kPersonTexts];
  char text[kPackedPersonBytes];
};

struct PackedFamily {
  std::int32_t husband;
  std::int32_t wife;
  std::int32_t child;
  std::int32_t mrin;
  std::uint16_t length[kFamilyTexts];
  char text[kPackedFamilyBytes];
};

struct DecodedRecords {
  std::int32_t personKey[kCacheSlots];  // RIN held by the slot, 0 when empty
  PackedPerson person[kCacheSlots];
  std::int32_t familyKey[kCacheSlots];  // MRIN held by the slot, 0 when empty
  PackedFamily family[kCacheSlots];
  // The records decodedPerson and decodedFamily gave last.
  PersonRecord lastPerson;
  FamilyRecord lastFamily;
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
  std::vector<std::int32_t> spouseFamilies;  // what spouseFamilies gave last, for two or more
};

/// Forgets every decoded record (a new index is opened or closed).
void forgetDecodedRecords();

/// The one instance, defined beside the loader; reached on every line and
/// lookup, so without the guard of a function-local static.
extern GedcomState theGedcomState;
inline GedcomState& moduleState() { return theGedcomState; }

}  // namespace gedcom
