// The layouts of the three index files, written and read field by field,
// little-endian, so that files of earlier runs stay readable.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/coding.h"

namespace gedcom {

constexpr std::int32_t kBucketAreaSize = 65536;  // 16384 heads of 4 bytes
constexpr std::int32_t kTagRecordSize = 32;
constexpr std::int32_t kRinRecordSize = 24;
constexpr int kRecordNameSize = 20;

constexpr const char* kTagIndexExtension = ".gdi";
constexpr const char* kRinExtension = ".gdr";
constexpr const char* kMrinExtension = ".gdm";

/// Byte position in the tag index file of record number `n` (from 1); -1,
/// which no read accepts, for a number of a damaged file that is below 1 or
/// whose record would lie beyond any 32-bit position.
constexpr std::int32_t tagRecordPosition(std::int32_t n) {
  std::int64_t position = kBucketAreaSize + std::int64_t{kTagRecordSize} * (std::int64_t{n} - 1);
  return n >= 1 && position <= INT32_MAX ? static_cast<std::int32_t>(position) : -1;
}

struct HashTagRecord {
  char name[kRecordNameSize];  // cross-reference without '@', NUL padded
  std::int32_t offset;         // position of the level-0 line in the GEDCOM file
  std::int32_t next;           // position of the next record of the bucket, 0 at the end
  std::int32_t number;         // RIN, MRIN or 0
};

struct RinRecord {
  char name[kRecordNameSize];
  std::int32_t offset;
};

inline void encodeTagRecord(const HashTagRecord& record, unsigned char* out) {
  std::memcpy(out, record.name, kRecordNameSize);
  platform::encodeLE32(out + 20, record.offset);
  platform::encodeLE32(out + 24, record.next);
  platform::encodeLE32(out + 28, record.number);
}

inline void decodeTagRecord(const unsigned char* in, HashTagRecord& record) {
  std::memcpy(record.name, in, kRecordNameSize);
  record.name[kRecordNameSize - 1] = '\0';
  record.offset = platform::decodeLE32(in + 20);
  record.next = platform::decodeLE32(in + 24);
  record.number = platform::decodeLE32(in + 28);
}

inline void encodeRinRecord(const RinRecord& record, unsigned char* out) {
  std::memcpy(out, record.name, kRecordNameSize);
  platform::encodeLE32(out + 20, record.offset);
}

inline void decodeRinRecord(const unsigned char* in, RinRecord& record) {
  std::memcpy(record.name, in, kRecordNameSize);
  record.name[kRecordNameSize - 1] = '\0';
  record.offset = platform::decodeLE32(in + 20);
}

}  // namespace gedcom
