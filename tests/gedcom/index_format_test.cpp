// The byte layouts of the index files, spelled out once against the codec
// that every other test and the program go through.
#include "gedcom/index_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// The explicit size keeps the NUL bytes, which building from the pointer alone would stop at.
std::string bytesOf(const unsigned char* bytes, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(bytes), size);
}

// A record is 32 bytes: the name in bytes 0 to 19, then offset, next and number at 20, 24 and 28,
// each four bytes with the lowest first.
TEST(IndexFormat, TagRecordFieldsLieWhereTheFileHasThem) {
  gedcom::HashTagRecord record = {};
  std::strcpy(record.name, "I12");
  record.offset = 0x01020304;
  // Position of the third record: 65536 bytes of bucket heads and two records of 32 bytes, 65600
  // in all.
  record.next = 65536 + 32 * 2;
  record.number = -2;
  unsigned char bytes[gedcom::kTagRecordSize];
  // The filler would show through wherever the encoder left a byte unwritten, such as the padding
  // after the name.
  std::memset(bytes, 0xAA, sizeof bytes);
  gedcom::encodeTagRecord(record, bytes);
  EXPECT_EQ(bytesOf(bytes, sizeof bytes), std::string("I12\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"
                                                      "\x04\x03\x02\x01"
                                                      "\x40\x00\x01\x00"
                                                      "\xFE\xFF\xFF\xFF",
                                                      32));
  EXPECT_EQ(gedcom::storedOffset(bytes), 0x01020304);
  EXPECT_EQ(gedcom::storedNext(bytes), 65600);
  EXPECT_EQ(gedcom::storedNumber(bytes), -2);
  // Only bytes 24 to 27 may change; the decoding below shows that name, offset and number
  // survived.
  gedcom::storeNext(bytes, 0);
  EXPECT_EQ(bytesOf(bytes + 24, 4), std::string(4, '\0'));

  gedcom::HashTagRecord back;
  gedcom::decodeTagRecord(bytes, back);
  EXPECT_STREQ(back.name, "I12");
  EXPECT_EQ(back.offset, record.offset);
  EXPECT_EQ(back.next, 0);
  EXPECT_EQ(back.number, -2);
}

TEST(IndexFormat, RinRecordAndBucketHeads) {
  gedcom::RinRecord record = {};
  std::strcpy(record.name, "F7");
  record.offset = 300;
  unsigned char bytes[gedcom::kRinRecordSize];
  gedcom::encodeRinRecord(record, bytes);
  // A rin record is the 20-byte name and the offset, 24 bytes; 300 is 0x012C, stored as 2C 01 00
  // 00.
  EXPECT_EQ(bytesOf(bytes, sizeof bytes), std::string("F7\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x2C\x01\0\0", 24));
  gedcom::RinRecord back;
  gedcom::decodeRinRecord(bytes, back);
  EXPECT_STREQ(back.name, "F7");
  EXPECT_EQ(back.offset, 300);
  EXPECT_EQ(gedcom::rinRecordPosition(1), 0);
  // Entries count from 1, so entry 4 starts at 3 * 24 = 72.
  EXPECT_EQ(gedcom::rinRecordPosition(4), 72);

  unsigned char area[16] = {};
  gedcom::encodeBucketHead(area, 2, 0x00012345);
  // Heads are four bytes each, which puts head 2 at byte 8.
  EXPECT_EQ(bytesOf(area + 8, 4), std::string("\x45\x23\x01\x00", 4));
  EXPECT_EQ(gedcom::decodeBucketHead(area, 2), 0x12345);
  EXPECT_EQ(gedcom::decodeBucketHead(area, 1), 0);
}

// A stored name fills its field; the decoded one always ends in the field.
TEST(IndexFormat, ADecodedNameEndsWithinItsField) {
  unsigned char bytes[gedcom::kTagRecordSize];
  std::memset(bytes, 'x', sizeof bytes);
  gedcom::HashTagRecord record;
  gedcom::decodeTagRecord(bytes, record);
  // All 20 bytes of the field were 'x', so the last one has to give way to the NUL.
  EXPECT_EQ(std::string(record.name), std::string(19, 'x'));
  gedcom::RinRecord entry;
  gedcom::decodeRinRecord(bytes, entry);
  EXPECT_EQ(std::string(entry.name), std::string(19, 'x'));
}

// Bucket heads and links of a damaged file can hold any number.
TEST(TagRecordPosition, NumbersBeyondAnyPositionGiveMinusOne) {
  EXPECT_EQ(gedcom::tagRecordPosition(1), 65536);
  EXPECT_EQ(gedcom::tagRecordPosition(3), 65600);
  // 65536 + 67106815 * 32 = 2147483616; one record further is 2147483648, just above INT32_MAX.
  EXPECT_EQ(gedcom::tagRecordPosition(67106816), 2147483616);  // the last that fits
  EXPECT_EQ(gedcom::tagRecordPosition(67106817), -1);
  EXPECT_EQ(gedcom::tagRecordPosition(110720097), -1);
  EXPECT_EQ(gedcom::tagRecordPosition(INT32_MAX), -1);
  EXPECT_EQ(gedcom::tagRecordPosition(-5), -1);
  EXPECT_EQ(gedcom::tagRecordPosition(INT32_MIN), -1);
  // The start is computed in 64 bits and has no such limit.
  EXPECT_EQ(gedcom::tagRecordStart(67106817), std::int64_t{2147483648});
}

TEST(TagRecordNumber, OnlyPositionsWhereARecordOfTheFileStarts) {
  struct Case {
    std::int64_t position;
    std::int64_t records;
    std::int64_t number;
  };
  const Case cases[] = {
      {65536, 1, 1}, {65568, 2, 2}, {65568, 1, 0},     // past the last record
      {65535, 9, 0}, {0, 9, 0},     {65536 + 7, 9, 0},  // in the heads, between records
      {-32, 9, 0},   {65536, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(gedcom::tagRecordNumber(c.position, c.records), c.number);
    // This test ignores the record count: 65536 is a record start even in a file of 0 records,
    // where the number is 0.
    EXPECT_EQ(gedcom::startsTagRecord(c.position), c.position >= 65536 && (c.position - 65536) % 32 == 0);
  }
}

}  // namespace
