// Lookups in a tag index whose chains go round in a loop.
#include <gtest/gtest.h>

#include <string>

#include "gedcom/hash.h"
#include "gedcom/index.h"
#include "gedcom/index_format.h"
#include "gedcom/state.h"
#include "gedcom_fixture.h"
#include "platform/coding.h"
#include "support/test_support.h"

namespace {

using gedcomtest::GedcomTest;

// Every bucket heads into record 1, whose next link leads back to itself: far
// too many chain entries to copy, so lookups walk the chains through the
// file, and a walk must not go round for ever.
TEST_F(GedcomTest, LookupsEndOnAChainThatLoopsInEveryBucket) {
  std::string gdi(65536 + 32, '\0');
  unsigned char bytes[4];
  platform::encodeLE32(bytes, 1);
  for (std::size_t bucket = 0; bucket < 16384; ++bucket) gdi.replace(4 * bucket, 4, reinterpret_cast<char*>(bytes), 4);
  gdi.replace(65536, 2, "A1");
  platform::encodeLE32(bytes, 7);
  gdi.replace(65536 + 20, 4, reinterpret_cast<char*>(bytes), 4);  // offset
  platform::encodeLE32(bytes, 65536);
  gdi.replace(65536 + 24, 4, reinterpret_cast<char*>(bytes), 4);  // next: itself
  platform::encodeLE32(bytes, 1);
  gdi.replace(65536 + 28, 4, reinterpret_cast<char*>(bytes), 4);  // number
  testsupport::writeFile("x.ged", "0 @A1@ INDI\n");
  testsupport::writeFile("x.gdi", gdi);
  testsupport::writeFile("x.gdr", std::string(24, '\0'));
  testsupport::writeFile("x.gdm", "");
  gedcom::openIndex("x.ged");
  ASSERT_FALSE(gedcom::moduleState().tagChains.ready());
  std::int32_t position = 0;
  EXPECT_TRUE(gedcom::findTag("A1", position));
  EXPECT_EQ(position, 7);
  EXPECT_FALSE(gedcom::findTag("I1", position));
  EXPECT_EQ(gedcom::tagToNumber("F1"), 0);
}

// Bucket heads and links of a damaged file can hold any number.
TEST(TagRecordPosition, NumbersBeyondAnyPositionGiveMinusOne) {
  EXPECT_EQ(gedcom::tagRecordPosition(1), 65536);
  EXPECT_EQ(gedcom::tagRecordPosition(3), 65600);
  EXPECT_EQ(gedcom::tagRecordPosition(67106816), 2147483616);  // the last that fits
  EXPECT_EQ(gedcom::tagRecordPosition(67106817), -1);
  EXPECT_EQ(gedcom::tagRecordPosition(110720097), -1);
  EXPECT_EQ(gedcom::tagRecordPosition(INT32_MAX), -1);
  EXPECT_EQ(gedcom::tagRecordPosition(-5), -1);
  EXPECT_EQ(gedcom::tagRecordPosition(INT32_MIN), -1);
}

}  // namespace
