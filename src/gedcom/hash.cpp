/*
 * Turns cross-reference tags into bucket numbers and holds the head entry of each bucket in two
 * separately allocated halves. A tag passes through hashBytes and two moduli, and the result
 * selects a half and a slot in it. The halves and the mix table live in the shared module state,
 * so allocateIndexTables must run before a head is read, set or cleared. The last functions derive
 * index file names from a path.
 */
#include "gedcom/hash.h"

#include <cstdio>
#include <cstring>

#include "gedcom/index.h"
#include "gedcom/state.h"
#include "platform/alloc.h"
#include "platform/fatal.h"
#include "platform/heap_check.h"

namespace gedcom {
namespace {

// Entry i is the XOR of 0x48000000 shifted right by each bit set in i: entry 3 is 0x48000000 ^
// 0x24000000 = 0x6c000000.
void buildMixTable(GedcomState& s) {
  for (int i = 0; i < 128; ++i) {
    std::uint32_t value = 0;
    for (int bit = 0; bit < 7; ++bit) {
      if (i & (1 << bit)) value ^= 0x48000000u >> bit;
    }
    s.mixTable[i] = value;
  }
  s.mixTablePending = false;
}

const std::uint32_t* mixTable() {
  GedcomState& s = moduleState();
  if (s.mixTablePending) buildMixTable(s);
  return s.mixTable;
}

std::int32_t* headsOf(int half) {
  return reinterpret_cast<std::int32_t*>(moduleState().hashHalves[half]);
}

}  // namespace

std::uint32_t hashBytes(const char* text, std::size_t length) {
  const std::uint32_t* table = mixTable();
  std::uint32_t h = 0;
  for (std::size_t i = 0; i < length; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    // The low 7 bits of h pick the entry together with the character, then are shifted out. The
    // mask drops bit 7, so bytes 0x41 and 0xc1 hash alike.
    h = (h >> 7) ^ table[(h ^ c) & 0x7f];
  }
  return h;
}

std::uint32_t fullNameHash(const char* text, std::size_t length) {
  std::uint32_t h = 2166136261u;  // FNV-1a
  for (std::size_t i = 0; i < length; ++i) {
    h ^= static_cast<unsigned char>(text[i]);
    h *= 16777619u;
  }
  return h;
}

std::uint32_t tagHash(const char* text, std::size_t length) {
  return hashBytes(text, length) % kHashModulus;
}

std::int32_t tagBucket(const char* text, std::size_t length) {
  // Both moduli count: a raw hash of 120000 gives 20009, then bucket 3625, not the 5312 of 16384
  // alone. Stored index files depend on this.
  return static_cast<std::int32_t>(tagHash(text, length) % kBucketCount);
}

std::int32_t tagBucket(const char* tag) { return tagBucket(tag, std::strlen(tag)); }

std::int32_t getHashPointer(std::int32_t bucket) {
  // The unsigned cast keeps a negative bucket in range: -1 becomes 16383.
  auto b = static_cast<std::uint32_t>(bucket) % kBucketCount;
  return headsOf(b < kHalfEntries ? 0 : 1)[b % kHalfEntries];
}

void setHashPointer(std::int32_t bucket, std::int32_t value) {
  auto b = static_cast<std::uint32_t>(bucket) % kBucketCount;
  headsOf(b < kHalfEntries ? 0 : 1)[b % kHalfEntries] = value;
}

void clearHashPointers() {
  for (int half = 0; half < 2; ++half) std::memset(headsOf(half), 0, kHalfEntries * 4);
}

void allocateIndexTables() {
  GedcomState& s = moduleState();
  for (auto& half : s.hashHalves) {
    if (!half) half = static_cast<unsigned char*>(platform::allocate(kHalfBlockSize));
    if (!half) {
      std::fputs("Unable to allocate hashPointers\n;", stdout);
      platform::heapCheck("gedhash", 249);
      platform::exitProgram(-1);
    }
    // releaseIndexTables compares this last byte to detect an overrun.
    half[kHalfBlockSize - 1] = kGuardByte;
  }
}

void releaseIndexTables() {
  GedcomState& s = moduleState();
  if (s.hashHalves[0] && s.hashHalves[0][kHalfBlockSize - 1] != kGuardByte) {
    platform::fatal(-1, stderr, "hashPointers1 corrupted\n");
  }
  if (s.hashHalves[1] && s.hashHalves[1][kHalfBlockSize - 1] != kGuardByte) {
    platform::fatal(-1, stderr, "hashPointers2 corrupted\n");
  }
  for (auto& half : s.hashHalves) {
    platform::release(half);
    half = nullptr;
  }
}

void fileBaseName(const char* path, char* out, std::size_t capacity, bool dropExtension) {
  const char* slash = std::strrchr(path, '/');
  const char* name = slash ? slash + 1 : path;
  std::size_t length = std::strlen(name);
  // The cut comes before the extension is dropped; capacity must be at least 1.
  if (length >= capacity) length = capacity - 1;
  std::memcpy(out, name, length);
  out[length] = '\0';
  if (dropExtension) {
    char* dot = std::strrchr(out, '.');
    if (dot) *dot = '\0';
  }
}

void indexFileName(const char* gedcomPath, const char* extension, char* out, std::size_t capacity) {
  std::size_t extensionLength = std::strlen(extension);
  // Leaves room for the extension: of 20 bytes, ".gdi" leaves 15 characters and the NUL.
  fileBaseName(gedcomPath, out, capacity - extensionLength, true);
  std::strcat(out, extension);
}

}  // namespace gedcom
