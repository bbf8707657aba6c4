#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gedcom/hash.h"
#include "gedcom/index.h"
#include "gedcom/state.h"
#include "gedcom_fixture.h"
#include "support/test_support.h"

namespace {

using gedcomtest::GedcomTest;
using testsupport::readFile;
using testsupport::writeFile;

class LoaderTest : public GedcomTest {
 protected:
  // Index files written by hand, bypassing the builder.
  void writeIndex(const std::string& gdi, std::size_t rinBytes, std::size_t mrinBytes) {
    // Room in the GEDCOM file for every entry the tests give the rin files.
    writeFile("x.ged", "0 @I1@ INDI\n" + std::string(300000, '\n'));
    writeFile("x.gdi", gdi);
    writeFile("x.gdr", std::string(rinBytes, '\0'));
    writeFile("x.gdm", std::string(mrinBytes, '\0'));
  }

  // stdout of `action` run in a child that must end with status 255.
  template <class Action>
  std::string fatalOutput(Action action) {
    std::string out = dir_.file("stdout");
    EXPECT_EXIT(
        {
          std::freopen(out.c_str(), "w", stdout);
          action();
        },
        ::testing::ExitedWithCode(255), "");
    return readFile(out);
  }
};

TEST_F(LoaderTest, CountsFollowFromFileSizes) {
  struct Case {
    std::size_t rinBytes, mrinBytes;
    std::int32_t rinMax, maxMrin;
  } cases[] = {{0, 0, 0, 0}, {25, 0, 1, 0}, {47, 48, 1, 2}, {24 * 40000, 24 * 32768 + 23, 40000, 32768}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rinBytes);
    writeIndex(gedcomtest::emptyTagIndex(), c.rinBytes, c.mrinBytes);
    gedcom::openIndex("x.ged");
    EXPECT_EQ(gedcom::rin_max(), c.rinMax);
    EXPECT_EQ(gedcom::max_mrin(), c.maxMrin);
    gedcom::closeIndex("x.ged", false);
  }
}

TEST_F(LoaderTest, FindTagAtEveryDepthOfAChain) {
  // Tags of one bucket, and a tag of that bucket that differs from one of
  // them only in letter case.
  std::int32_t bucket = -1;
  std::string lower, upper;
  for (int n = 0; bucket < 0; ++n) {
    lower = upper = "";
    for (int i = 0, rest = n; i < 4; ++i, rest /= 26) {
      lower += static_cast<char>('a' + rest % 26);
      upper += static_cast<char>('A' + rest % 26);
    }
    if (gedcom::tagBucket(lower.c_str()) == gedcom::tagBucket(upper.c_str())) {
      bucket = gedcom::tagBucket(lower.c_str());
    }
  }
  std::vector<std::string> chain;
  for (int n = 0; chain.size() < 3; ++n) {
    std::string tag = testsupport::numbered("T", n);
    if (gedcom::tagBucket(tag.c_str()) == bucket) chain.push_back(tag);
  }
  chain.insert(chain.begin() + 1, lower);
  std::string text = "0 HEAD\n0 @S1@ SUBM\n";
  for (std::size_t i = 0; i < chain.size(); ++i) {
    text += "0 @" + chain[i] + (i % 2 ? "@ FAM\n" : "@ INDI\n") + "1 NOTE x\n";
  }
  openGedcom("x.ged", text);
  std::string gdi = readFile("x.gdi");
  ASSERT_EQ(gedcomtest::bucketHeadOf(gdi, bucket), 2);  // after S1

  std::int32_t expectedNumber[] = {1, 1, 2, 2};
  for (std::size_t i = 0; i < chain.size(); ++i) {
    SCOPED_TRACE(chain[i]);
    std::int32_t position = -1;
    ASSERT_TRUE(gedcomtest::findTag(chain[i].c_str(), position));
    EXPECT_EQ(position, static_cast<std::int32_t>(text.find("0 @" + chain[i] + "@")));
    EXPECT_EQ(gedcomtest::tagToNumber(chain[i].c_str()), expectedNumber[i]);
  }
  std::int32_t position = -7;
  EXPECT_FALSE(gedcomtest::findTag(upper.c_str(), position));
  EXPECT_EQ(gedcomtest::tagToNumber(upper.c_str()), 0);
  std::string highBit = chain[0];
  highBit[0] = static_cast<char>(highBit[0] | 0x80);  // same bucket, another tag
  EXPECT_FALSE(gedcomtest::findTag(highBit.c_str(), position));
  EXPECT_EQ(position, -7);
  EXPECT_EQ(gedcomtest::tagToNumber("S1"), 0);  // found, but neither individual nor family
  EXPECT_TRUE(gedcomtest::findTag("S1", position));
  EXPECT_FALSE(gedcomtest::findTag("NOPE", position));
}

TEST_F(LoaderTest, PositionLookupsStayInRange) {
  std::string text = "0 @I1@ INDI\n0 @F1@ FAM\n0 @I2@ INDI\n";
  openGedcom("x.ged", text);
  std::int32_t position = -5;
  for (std::int32_t rin : {0, -1, 3, -2147483647 - 1, 2147483647}) {
    EXPECT_FALSE(gedcom::rinToPosition(rin, position)) << rin;
  }
  for (std::int32_t mrin : {0, -1, 2}) EXPECT_FALSE(gedcomtest::mrinToPosition(mrin, position)) << mrin;
  EXPECT_EQ(position, -5);
  ASSERT_TRUE(gedcom::rinToPosition(2, position));
  EXPECT_EQ(position, static_cast<std::int32_t>(text.find("0 @I2@")));
  ASSERT_TRUE(gedcomtest::mrinToPosition(1, position));
  EXPECT_EQ(position, static_cast<std::int32_t>(text.find("0 @F1@")));
}

TEST_F(LoaderTest, ARinFileCutWhileOpenEndsTheRun) {
  // Shorter than when it was opened, the file is no longer the one counted.
  openGedcom("x.ged", "0 @I1@ INDI\n0 @F1@ FAM\n");
  ASSERT_EQ(truncate("x.gdr", 0), 0);
  ASSERT_EQ(truncate("x.gdm", 0), 0);
  std::int32_t position = 0;
  EXPECT_EQ(fatalOutput([&] { gedcom::rinToPosition(1, position); }),
            "Unable to read to rin file x.gdr\nReason: Input/output error\n");
  EXPECT_EQ(fatalOutput([&] { gedcomtest::mrinToPosition(1, position); }),
            "Unable to read to mrin file x.gdm\nReason: Input/output error\n");
}

TEST_F(LoaderTest, OpenFailures) {
  struct Case {
    const char* missing;
    std::string message;
  } cases[] = {
      {"x.gdi", "Unable to open x.gdi\n to read\nReason: No such file or directory\n"},
      {"x.gdr", "Unable to open x.gdr to read\nReason: No such file or directory\n"},
      {"x.gdm", "Unable to open x.gdm to read\nReason: No such file or directory\n"},
      {"x.ged", "Unable to open x.ged to read\nReason: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.missing);
    writeIndex(gedcomtest::emptyTagIndex(), 24, 24);
    std::remove(c.missing);
    EXPECT_EQ(fatalOutput([] { gedcom::openIndex("x.ged"); }), c.message);
  }
  writeIndex(std::string(gedcom::kBucketAreaSize - 1, '\0'), 24, 24);
  EXPECT_EQ(fatalOutput([] { gedcom::openIndex("x.ged"); }), "Error reading index file x.gdi\n");
}

struct HandRecord {
  std::string name;
  std::int32_t offset, next, number;
};

// A tag index file written field by field: `heads` as (bucket, record number).
std::string handMadeIndex(const std::vector<std::pair<std::int32_t, std::int32_t>>& heads,
                          const std::vector<HandRecord>& records) {
  std::string gdi = gedcomtest::emptyTagIndex();
  for (const auto& [bucket, head] : heads) gedcomtest::putBucketHead(gdi, bucket, head);
  for (const auto& r : records) {
    gedcomtest::putTagRecord(gdi, gdi.size(), gedcomtest::tagRecord(r.name, r.offset, r.next, r.number));
  }
  return gdi;
}

TEST_F(LoaderTest, DamagedChains) {
  std::int32_t bucket = gedcom::tagBucket("I1");
  std::string other;  // a tag of the same bucket that is not in the file
  for (int n = 0; other.empty(); ++n) {
    std::string tag = testsupport::numbered("T", n);
    if (gedcom::tagBucket(tag.c_str()) == bucket) other = tag;
  }
  std::int32_t found = 0;
  // The chain runs into an unreadable record after I1.
  writeIndex(handMadeIndex({{bucket, 1}}, {{"I1", 7, gedcom::tagRecordPosition(10), 1}}), 24, 0);
  gedcom::openIndex("x.ged");
  ASSERT_TRUE(gedcom::moduleState().tagChains.ready());
  EXPECT_TRUE(gedcomtest::findTag("I1", found));
  EXPECT_EQ(found, 7);
  EXPECT_EQ(fatalOutput([&other] { gedcomtest::tagToNumber(other.c_str()); }),
            "Unable to read hashTagRecord record from x.gdi\n");
  gedcom::closeIndex("x.ged", false);

  // A chain that loops back to its head: a tag that is not there is not found.
  writeIndex(handMadeIndex({{bucket, 1}},
                           {{"I1", 7, gedcom::tagRecordPosition(2), 1}, {"Z", 8, gedcom::tagRecordPosition(1), 0}}),
             24, 0);
  gedcom::openIndex("x.ged");
  EXPECT_TRUE(gedcomtest::findTag("I1", found));
  EXPECT_EQ(gedcomtest::tagToNumber(other.c_str()), 0);
  gedcom::closeIndex("x.ged", false);

  // Every bucket sharing one chain: too many chain entries to copy, so
  // lookups walk the chains through the file.
  std::vector<std::pair<std::int32_t, std::int32_t>> heads;
  for (std::int32_t b = 0; b < 16384; ++b) heads.emplace_back(b, 1);
  std::vector<HandRecord> records = {
      {"A", 1, gedcom::tagRecordPosition(2), 0}, {"B", 2, gedcom::tagRecordPosition(3), 0}, {"I1", 3, 0, 5}};
  writeIndex(handMadeIndex(heads, records), 24, 0);
  gedcom::openIndex("x.ged");
  ASSERT_FALSE(gedcom::moduleState().tagChains.ready());
  EXPECT_EQ(gedcomtest::tagToNumber("I1"), 5);
  EXPECT_EQ(gedcomtest::tagToNumber("B"), 0);  // found, number 0
  EXPECT_TRUE(gedcomtest::findTag("B", found));
  EXPECT_EQ(found, 2);
  EXPECT_FALSE(gedcomtest::findTag(other.c_str(), found));
}

TEST_F(LoaderTest, UnreadableChainRecordEndsTheRun) {
  std::string gdi = gedcomtest::emptyTagIndex();
  gedcomtest::putBucketHead(gdi, gedcom::tagBucket("I1"), 5);  // record 5 does not exist
  writeIndex(gdi, 24, 0);
  gedcom::openIndex("x.ged");
  EXPECT_EQ(fatalOutput([] { gedcomtest::tagToNumber("I1"); }),
            "Unable to read hashTagRecord record from x.gdi\n");
  std::int32_t position = 0;
  EXPECT_FALSE(gedcomtest::findTag("F1", position));  // empty bucket: no read at all
}

// A damaged bucket head names a record far past the end of the file (found by
// fuzzing the index files): the record is unreadable, on both lookup paths.
TEST_F(LoaderTest, HeadsFarPastTheFileEndTheRun) {
  const std::int32_t bucket = gedcom::tagBucket("I1");
  for (std::int32_t head : {INT32_MAX, INT32_MIN, 0x08000001}) {
    SCOPED_TRACE(head);
    writeIndex(handMadeIndex({{bucket, head}}, {}), 24, 0);
    gedcom::openIndex("x.ged");
    ASSERT_TRUE(gedcom::moduleState().tagChains.ready());
    EXPECT_EQ(fatalOutput([] { gedcomtest::tagToNumber("I1"); }),
              "Unable to read hashTagRecord record from x.gdi\n");
    gedcom::closeIndex("x.ged", false);
  }
  // Every other bucket shares one chain, so lookups walk the file.
  std::vector<std::pair<std::int32_t, std::int32_t>> heads;
  for (std::int32_t b = 0; b < 16384; ++b) heads.emplace_back(b, b == bucket ? INT32_MAX : 1);
  writeIndex(handMadeIndex(heads, {{"A", 1, gedcom::tagRecordPosition(2), 0},
                                   {"B", 2, gedcom::tagRecordPosition(3), 0},
                                   {"C", 3, 0, 0}}),
             24, 0);
  gedcom::openIndex("x.ged");
  ASSERT_FALSE(gedcom::moduleState().tagChains.ready());
  EXPECT_EQ(fatalOutput([] { gedcomtest::tagToNumber("I1"); }),
            "Unable to read hashTagRecord record from x.gdi\n");
}

// Every bucket leads into one chain that loops back to itself (found by
// fuzzing the index files): too many entries to copy, and the walk through
// the file ends after as many records as the file holds.
TEST_F(LoaderTest, LoopingChainWalkedThroughTheFileEnds) {
  std::vector<std::pair<std::int32_t, std::int32_t>> heads;
  for (std::int32_t b = 0; b < 16384; ++b) heads.emplace_back(b, 1);
  writeIndex(
      handMadeIndex(heads, {{"A", 3, gedcom::tagRecordPosition(2), 4}, {"B", 5, gedcom::tagRecordPosition(1), 6}}),
      24, 0);
  gedcom::openIndex("x.ged");
  ASSERT_FALSE(gedcom::moduleState().tagChains.ready());
  EXPECT_EQ(gedcomtest::tagToNumber("B"), 6);
  EXPECT_EQ(gedcomtest::tagToNumber("C"), 0);
  std::int32_t position = 0;
  EXPECT_FALSE(gedcomtest::findTag("I1", position));
}

}  // namespace

namespace {

// Many individuals, so that the file spans several pages of its mapping.
std::string longTree(int people) {
  std::string text = "0 HEAD\n1 CHAR ASCII\n";
  for (int k = 1; k <= people; ++k) {
    text += "0 @I" + std::to_string(k) + "@ INDI\n1 NAME Given" + std::to_string(k) + " /Line/\n1 SEX M\n";
  }
  return text + "0 TRLR\n";
}

TEST_F(LoaderTest, AGedcomFileCutShortUnderTheRunEndsItAsAFailedRead) {
  for (bool withinLastPage : {false, true}) {
    SCOPED_TRACE(withinLastPage);
    std::string text = longTree(4000);
    openGedcom("cut.ged", text);
    off_t size = withinLastPage ? static_cast<off_t>(text.size() - 5) : static_cast<off_t>(text.size() / 3);
    EXPECT_EXIT(
        {
          if (truncate("cut.ged", size) != 0) _exit(3);
          gedcom::PersonRecord person;
          gedcom::readPerson(gedcom::rin_max(), person);
          gedcom::closeIndex("cut.ged", false);
          _exit(4);
        },
        ::testing::ExitedWithCode(255), "^Unable to read cut.ged. Aborting\nReason: Input/output error\n$");
    writeFile("cut.ged", text);  // as it was for this process, which maps it too
    gedcom::closeIndex("cut.ged", false);
  }
}

}  // namespace
