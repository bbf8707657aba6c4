// Tags that the bucket hash takes for one (they differ only in the eighth bits
// of their characters): one chain in file order, and duplicates still found.
#include <gtest/gtest.h>

#include <string>

#include "gedcom/hash.h"
#include "gedcom/index.h"
#include "gedcom_fixture.h"
#include "support/test_support.h"

namespace {

using gedcomtest::GedcomTest;

TEST_F(GedcomTest, TagsThatHashAlikeShareOneChainInFileOrder) {
  const std::string aa = "aa", aA = "a\xE1", Aa = "\xE1" "a";
  ASSERT_EQ(gedcom::tagBucket(aa.c_str()), gedcom::tagBucket(aA.c_str()));
  ASSERT_EQ(gedcom::tagBucket(aa.c_str()), gedcom::tagBucket(Aa.c_str()));
  EXPECT_NE(gedcom::fullNameHash(aa.c_str(), 2), gedcom::fullNameHash(aA.c_str(), 2));
  EXPECT_NE(gedcom::fullNameHash(aA.c_str(), 2), gedcom::fullNameHash(Aa.c_str(), 2));

  testing::internal::CaptureStdout();
  openGedcom("alike.ged", "0 @" + aa + "@ INDI\n0 @" + aA + "@ INDI\n0 @" + Aa + "@ INDI\n0 @" + aA + "@ INDI\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error, alike.ged has two tags of the same name.\n" + aA + " found twice.  Ignoring second one.\n");
  std::string gdi = testsupport::readFile("alike.gdi");
  ASSERT_EQ(gdi.size(), gedcomtest::emptyTagIndex(3).size());
  EXPECT_EQ(gedcomtest::bucketHeadOf(gdi, gedcom::tagBucket(aa.c_str())), 1);
  using gedcom::tagRecordPosition;
  EXPECT_EQ(gedcomtest::tagRecordAt(gdi, tagRecordPosition(1)).next, tagRecordPosition(2));  // aa -> a\xE1
  EXPECT_EQ(gedcomtest::tagRecordAt(gdi, tagRecordPosition(2)).next, tagRecordPosition(3));  // a\xE1 -> \xE1a
  EXPECT_EQ(gedcomtest::tagRecordAt(gdi, tagRecordPosition(3)).next, 0);
  EXPECT_EQ(gedcomtest::tagToNumber(aa.c_str()), 1);
  EXPECT_EQ(gedcomtest::tagToNumber(aA.c_str()), 2);  // the first of the two
  EXPECT_EQ(gedcomtest::tagToNumber(Aa.c_str()), 3);
  EXPECT_EQ(gedcomtest::tagToNumber("\xE1\xE1"), 0);
  EXPECT_EQ(gedcom::rin_max(), 4);
}

}  // namespace
