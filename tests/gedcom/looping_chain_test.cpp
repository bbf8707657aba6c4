// Lookups in a tag index whose chains go round in a loop.
#include <gtest/gtest.h>

#include <string>

#include "gedcom/hash.h"
#include "gedcom/index.h"
#include "gedcom/index_format.h"
#include "gedcom/state.h"
#include "gedcom_fixture.h"
#include "support/test_support.h"

namespace {

using gedcomtest::GedcomTest;

// Every bucket heads into record 1, whose next link leads back to itself: far
// too many chain entries to copy, so lookups walk the chains through the
// file, and a walk must not go round for ever.
TEST_F(GedcomTest, LookupsEndOnAChainThatLoopsInEveryBucket) {
  std::string gdi = gedcomtest::emptyTagIndex();
  for (std::int32_t bucket = 0; bucket < gedcom::kBucketCount; ++bucket) gedcomtest::putBucketHead(gdi, bucket, 1);
  const std::int32_t first = gedcom::tagRecordPosition(1);
  gedcomtest::putTagRecord(gdi, first, gedcomtest::tagRecord("A1", 7, first, 1));  // next: itself
  testsupport::writeFile("x.ged", "0 @A1@ INDI\n");
  testsupport::writeFile("x.gdi", gdi);
  testsupport::writeFile("x.gdr", std::string(24, '\0'));
  testsupport::writeFile("x.gdm", "");
  gedcom::openIndex("x.ged");
  ASSERT_FALSE(gedcom::moduleState().tagChains.ready());
  std::int32_t position = 0;
  EXPECT_TRUE(gedcomtest::findTag("A1", position));
  EXPECT_EQ(position, 7);
  EXPECT_FALSE(gedcomtest::findTag("I1", position));
  EXPECT_EQ(gedcomtest::tagToNumber("F1"), 0);
}

}  // namespace
