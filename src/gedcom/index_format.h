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

/// Byte position of record number `n` (from 1) of a tag index file of any size.
constexpr std::int64_t tagRecordStart(std::int64_t n) { return kBucketAreaSize + kTagRecordSize * (n - 1); }

/// Byte position in the tag index file of record number `n` (from 1); -1,
/// which no read accepts, for a number of a damaged file that is below 1 or
/// whose record would lie beyond any 32-bit position.
constexpr std::int32_t tagRecordPosition(std::int32_t n) {
  std::int64_t position = tagRecordStart(n);
  return n >= 1 && position <= INT32_MAX ? static_cast<std::int32_t>(position) : -1;
}

/// Whether a hashTagRecord could start at byte `position` of a tag index file.
constexpr bool startsTagRecord(std::int64_t position) {
  return position >= kBucketAreaSize && (position - kBucketAreaSize) % kTagRecordSize == 0;
}

/// Record number (from 1) of the hashTagRecord at byte `position` of a tag
/// index file of `records` records; 0 for a position where none starts.
constexpr std::int64_t tagRecordNumber(std::int64_t position, std::int64_t records) {
  if (!startsTagRecord(position)) return 0;
  std::int64_t index = (position - kBucketAreaSize) / kTagRecordSize;
  return index < records ? index + 1 : 0;
}

/// Byte position of entry `number` (from 1) of a rin or mrin file.
constexpr std::int64_t rinRecordPosition(std::int32_t number) {
  return std::int64_t{kRinRecordSize} * (std::int64_t{number} - 1);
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

// Where the fields lie in a stored record; the name always comes first.
constexpr int kOffsetField = 20;  // both records
constexpr int kNextField = 24;    // hashTagRecord only
constexpr int kNumberField = 28;  // hashTagRecord only

/// Bucket head `bucket` of the bucket-head area `area`.
inline std::int32_t decodeBucketHead(const unsigned char* area, std::int32_t bucket) {
  return platform::decodeLE32(area + 4 * bucket);
}
inline void encodeBucketHead(unsigned char* area, std::int32_t bucket, std::int32_t head) {
  platform::encodeLE32(area + 4 * bucket, head);
}

/// Single fields of a stored record, for walks that need no more.
inline std::int32_t storedOffset(const unsigned char* record) { return platform::decodeLE32(record + kOffsetField); }
inline std::int32_t storedNext(const unsigned char* record) { return platform::decodeLE32(record + kNextField); }
inline std::int32_t storedNumber(const unsigned char* record) { return platform::decodeLE32(record + kNumberField); }
inline void storeNext(unsigned char* record, std::int32_t next) { platform::encodeLE32(record + kNextField, next); }

inline void encodeTagRecord(const HashTagRecord& record, unsigned char* out) {
  std::memcpy(out, record.name, kRecordNameSize);
  platform::encodeLE32(out + kOffsetField, record.offset);
  storeNext(out, record.next);
  platform::encodeLE32(out + kNumberField, record.number);
}

inline void decodeTagRecord(const unsigned char* in, HashTagRecord& record) {
  std::memcpy(record.name, in, kRecordNameSize);
  record.name[kRecordNameSize - 1] = '\0';
  record.offset = storedOffset(in);
  record.next = storedNext(in);
  record.number = storedNumber(in);
}

inline void encodeRinRecord(const RinRecord& record, unsigned char* out) {
  std::memcpy(out, record.name, kRecordNameSize);
  platform::encodeLE32(out + kOffsetField, record.offset);
}

inline void decodeRinRecord(const unsigned char* in, RinRecord& record) {
  std::memcpy(record.name, in, kRecordNameSize);
  record.name[kRecordNameSize - 1] = '\0';
  record.offset = storedOffset(in);
}

}  // namespace gedcom
