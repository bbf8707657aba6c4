// Shared set-up of the gedcom tests: a fresh module state, the bucket table,
// and a scratch directory as the current directory (index files land there).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "gedcom/index.h"
#include "gedcom/index_format.h"
#include "gedcom/tag_key.h"
#include "gedcom/tag_lookup.h"
#include "support/test_support.h"

namespace gedcomtest {

class GedcomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gedcom::resetModuleState();
    gedcom::allocateIndexTables();
    chdir_ = std::make_unique<testsupport::ScopedChdir>(dir_.path());
  }
  void TearDown() override {
    chdir_.reset();
    gedcom::resetModuleState();
  }

  /// Writes `content` as `name`, builds its index and opens it.
  void openGedcom(const std::string& name, const std::string& content) {
    testsupport::writeFile(name, content);
    gedcom::buildIndex(name.c_str());
    gedcom::openIndex(name.c_str());
  }

  testsupport::TempDir dir_;
  std::unique_ptr<testsupport::ScopedChdir> chdir_;
};

// Tag index files made or read in a test, through the index files' codec.

/// A tag index file of empty bucket heads and `records` records of zeros.
inline std::string emptyTagIndex(std::size_t records = 0) {
  return std::string(static_cast<std::size_t>(gedcom::kBucketAreaSize) + gedcom::kTagRecordSize * records, '\0');
}

/// Bucket head `bucket` of the tag index bytes `gdi`.
inline std::int32_t bucketHeadOf(const std::string& gdi, std::int32_t bucket) {
  return gedcom::decodeBucketHead(reinterpret_cast<const unsigned char*>(gdi.data()), bucket);
}
inline void putBucketHead(std::string& gdi, std::int32_t bucket, std::int32_t head) {
  gedcom::encodeBucketHead(reinterpret_cast<unsigned char*>(gdi.data()), bucket, head);
}

/// A hashTagRecord of `name` (cut at 19 characters).
inline gedcom::HashTagRecord tagRecord(const std::string& name, std::int32_t offset, std::int32_t next,
                                       std::int32_t number) {
  gedcom::HashTagRecord record = {};
  name.copy(record.name, gedcom::kRecordNameSize - 1);
  record.offset = offset;
  record.next = next;
  record.number = number;
  return record;
}

/// The hashTagRecord at byte `position` of `gdi`.
inline gedcom::HashTagRecord tagRecordAt(const std::string& gdi, std::size_t position) {
  const char* bytes = &gdi.at(position + gedcom::kTagRecordSize - 1) - (gedcom::kTagRecordSize - 1);
  gedcom::HashTagRecord record;
  gedcom::decodeTagRecord(reinterpret_cast<const unsigned char*>(bytes), record);
  return record;
}
/// Writes `record` at byte `position` of `gdi`, which grows to hold it.
inline void putTagRecord(std::string& gdi, std::size_t position, const gedcom::HashTagRecord& record) {
  if (gdi.size() < position + gedcom::kTagRecordSize) gdi.resize(position + gedcom::kTagRecordSize, '\0');
  gedcom::encodeTagRecord(record, reinterpret_cast<unsigned char*>(gdi.data()) + position);
}
/// Sets the `next` link of the record at byte `position` of `gdi`.
inline void putNext(std::string& gdi, std::size_t position, std::int32_t next) {
  gedcom::storeNext(reinterpret_cast<unsigned char*>(gdi.data()) + position, next);
}

/// The name of entry `number` (from 1) of the rin or mrin file bytes `entries`.
inline std::string rinEntryName(const std::string& entries, std::int32_t number) {
  auto position = static_cast<std::size_t>(gedcom::rinRecordPosition(number));
  const char* bytes = &entries.at(position + gedcom::kRinRecordSize - 1) - (gedcom::kRinRecordSize - 1);
  gedcom::RinRecord record;
  gedcom::decodeRinRecord(reinterpret_cast<const unsigned char*>(bytes), record);
  return record.name;
}

/// Byte position of the last record of the chain that starts at byte `position`.
inline std::size_t chainEnd(const std::string& gdi, std::size_t position) {
  while (tagRecordAt(gdi, position).next != 0) position = static_cast<std::size_t>(tagRecordAt(gdi, position).next);
  return position;
}

// Lookups in the open index, made as the record decoders make them.

/// Position of the record of the tag `tag` (cut at 19 characters); false
/// when the index has no such tag.
inline bool findTag(const char* tag, std::int32_t& position) {
  gedcom::TagHit hit;
  if (!gedcom::findTagKey(gedcom::tagKeyOf(tag), hit)) return false;
  position = hit.position;
  return true;
}

/// RIN or MRIN of the record of the tag `tag`; 0 when it is not found or
/// names neither an individual nor a family.
inline std::int32_t tagToNumber(const char* tag) {
  gedcom::TagHit hit;
  return gedcom::findTagKey(gedcom::tagKeyOf(tag), hit) ? hit.number : 0;
}

/// Position of the record of family `mrin`; false outside 1 to max_mrin or
/// when the mrin file cannot be read.
inline bool mrinToPosition(std::int32_t mrin, std::int32_t& position) {
  gedcom::RinRecord entry;
  if (!gedcom::mrinEntry(mrin, entry)) return false;
  position = entry.offset;
  return true;
}

}  // namespace gedcomtest
