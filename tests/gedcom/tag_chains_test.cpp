// The records kept when an index is opened, against plain walks of the same
// file from each bucket head, on sound and damaged tag index files.
#include "gedcom/tag_chains.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gedcom/hash.h"
#include "gedcom/index_format.h"
#include "gedcom/lines.h"
#include "gedcom/paged_file.h"
#include "gedcom_fixture.h"
#include "support/test_support.h"

namespace {

using gedcom::TagChains;
using gedcomtest::GedcomTest;

struct Record {
  std::string name;  // as stored, ended at 19 characters
  std::int32_t offset;
  std::int32_t number;
};

struct Chain {
  std::vector<Record> records;
  bool broken = false;
};

// The chain of every bucket walked record by record through the file, and
// whether the copy is given up (chains far longer than the file has records).
bool plainChains(gedcom::PagedFile& file, std::vector<Chain>& chains) {
  std::int64_t maxSteps = gedcom::chainStepLimit(file);
  std::int64_t limit = 2 * (maxSteps - 1) + gedcom::kBucketCount;
  std::int64_t total = 0;
  chains.assign(gedcom::kBucketCount, Chain{});
  for (std::int32_t b = 0; b < gedcom::kBucketCount; ++b) {
    std::int32_t head = gedcom::getHashPointer(b);
    if (head == 0) continue;
    std::int32_t position = gedcom::tagRecordPosition(head);
    for (std::int64_t step = 0; step < maxSteps; ++step) {
      unsigned char bytes[gedcom::kTagRecordSize];
      if (!file.readAt(position, bytes, sizeof bytes)) {
        chains[static_cast<std::size_t>(b)].broken = true;
        break;
      }
      gedcom::HashTagRecord record;
      gedcom::decodeTagRecord(bytes, record);
      chains[static_cast<std::size_t>(b)].records.push_back(Record{record.name, record.offset, record.number});
      ++total;
      if (record.next == 0) break;
      position = record.next;
    }
  }
  return total <= limit;
}

// What a walk of the tag's chain finds: the first record of that name.
const Record* plainFind(const std::vector<Chain>& chains, const std::string& tag) {
  for (const Record& record : chains[static_cast<std::size_t>(gedcom::tagBucket(tag.c_str()))].records) {
    if (record.name == tag) return &record;
  }
  return nullptr;
}

// Writes the tag index image `gdi` as `name` and takes its bucket heads, as
// opening an index would.
void installIndex(const std::string& gdi, const char* name) {
  testsupport::writeFile(name, gdi);
  for (std::int32_t b = 0; b < gedcom::kBucketCount; ++b) {
    gedcom::setHashPointer(b, gedcomtest::bucketHeadOf(gdi, b));
  }
}

// Expects each of `probes` to be found in `chains` as plain walks of the
// chains of `file` find it, or not at all when they do not.
void expectWhatWalksFind(gedcom::PagedFile& file, const TagChains& chains, const std::vector<std::string>& probes) {
  std::vector<Chain> expected;
  ASSERT_TRUE(plainChains(file, expected));
  for (const std::string& tag : probes) {
    const Record* expect = plainFind(expected, tag);
    const TagChains::Entry* entry = chains.find(gedcom::tagKeyOf(tag.c_str()));
    ASSERT_EQ(entry != nullptr, expect != nullptr) << tag;
    if (!entry) continue;
    EXPECT_EQ(entry->offset, expect->offset) << tag;
    EXPECT_EQ(entry->number, expect->number) << tag;
  }
}

// A tag index of `records` records whose heads and links are sound, point
// anywhere in the file, outside it, back into the chain or between records.
std::string randomIndex(std::mt19937& random, int records, int damage) {
  std::string gdi = gedcomtest::emptyTagIndex(static_cast<std::size_t>(records));
  auto anyLink = [&](int n) -> std::int32_t {
    switch (random() % 8) {
      case 0: return 0;
      case 1: return static_cast<std::int32_t>(random());                                   // anywhere at all
      case 2: return gedcom::tagRecordPosition(1 + static_cast<std::int32_t>(random() % records)) + 3;  // between records
      case 3: return gedcom::tagRecordPosition(records + 1 + static_cast<std::int32_t>(random() % 4));  // past the end
      case 4: return random() % 8 == 0 ? gedcom::tagRecordPosition(n) : 0;                // itself, rarely
      default: return gedcom::tagRecordPosition(1 + static_cast<std::int32_t>(random() % records));
    }
  };
  // Sound chains as the builder links them: each record at the end of the
  // chain of its name's bucket. Names repeat, so that which record of a name
  // is found counts.
  std::vector<std::int32_t> heads(gedcom::kBucketCount, 0);
  std::vector<std::int32_t> tails(gedcom::kBucketCount, 0);
  for (int n = 1; n <= records; ++n) {
    std::size_t at = static_cast<std::size_t>(gedcom::tagRecordPosition(n));
    std::string name = testsupport::numbered("I", random() % static_cast<unsigned>(records));
    gedcomtest::putTagRecord(gdi, at, gedcomtest::tagRecord(name, n, 0, static_cast<std::int32_t>(random() % 7)));
    auto b = static_cast<std::size_t>(gedcom::tagBucket(name.c_str()));
    if (tails[b] == 0) {
      heads[b] = n;
    } else {
      auto tail = static_cast<std::size_t>(gedcom::tagRecordPosition(tails[b]));
      gedcomtest::putNext(gdi, tail, gedcom::tagRecordPosition(n));
    }
    tails[b] = n;
  }
  for (int n = 1; n <= records; ++n) {
    if (static_cast<int>(random() % 100) < damage) {
      gedcomtest::putNext(gdi, static_cast<std::size_t>(gedcom::tagRecordPosition(n)), anyLink(n));
    }
  }
  for (std::int32_t b = 0; b < gedcom::kBucketCount; ++b) {
    std::int32_t head = heads[static_cast<std::size_t>(b)];
    if (static_cast<int>(random() % 100) < damage) head = static_cast<std::int32_t>(random() % (2 * records + 3)) - 1;
    gedcomtest::putBucketHead(gdi, b, head);
  }
  return gdi;
}

TEST_F(GedcomTest, KeptRecordsAreWhatChainWalksFind) {
  std::mt19937 random(23);
  int ready = 0;
  for (int round = 0; round < 18; ++round) {
    int damage = round < 4 || round >= 16 ? 0 : round < 12 ? 1 : 40;
    std::string gdi = randomIndex(random, 500 + static_cast<int>(random() % 3000), damage);
    if (round >= 16) {
      // A single chain, going round in a loop: its end links back to itself,
      // a walk the copy can still afford.
      std::int32_t head = 0;
      for (std::int32_t b = 0; b < gedcom::kBucketCount; ++b) {
        if (head == 0) head = gedcomtest::bucketHeadOf(gdi, b);
        if (b > 0) gedcomtest::putBucketHead(gdi, b, 0);
      }
      gedcomtest::putBucketHead(gdi, 0, head);
      std::size_t at = gedcomtest::chainEnd(gdi, static_cast<std::size_t>(gedcom::tagRecordPosition(head)));
      gedcomtest::putNext(gdi, at, static_cast<std::int32_t>(at));
    }
    std::string name = testsupport::numbered("t", round) + ".gdi";
    testsupport::writeFile(name, gdi);
    for (std::int32_t b = 0; b < gedcom::kBucketCount; ++b) {
      gedcom::setHashPointer(b, gedcomtest::bucketHeadOf(gdi, b));
    }
    // Few pages kept: pages come and go while the chains are walked.
    gedcom::PagedFile file;
    ASSERT_TRUE(file.open(name.c_str(), "rb", round % 2 ? 2 : 256));
    TagChains chains;
    chains.build(file, name.c_str());
    std::vector<Chain> expected;
    bool copied = plainChains(file, expected);
    ASSERT_EQ(chains.ready(), copied) << "round " << round;
    if (!copied) continue;
    ++ready;
    // Every name of the file, and names that are not there.
    std::vector<std::string> tags;
    constexpr std::size_t kRecord = gedcom::kTagRecordSize;
    for (std::size_t at = gedcom::kBucketAreaSize; at + kRecord <= gdi.size(); at += kRecord) {
      tags.push_back(gedcomtest::tagRecordAt(gdi, at).name);
    }
    for (int n = 0; n < 2000; ++n) tags.push_back(testsupport::numbered("I", random() % 100000));
    tags.push_back("");
    for (const std::string& tag : tags) {
      const Record* expect = plainFind(expected, tag);
      const TagChains::Entry* entry = chains.find(gedcom::tagKeyOf(tag.c_str()));
      ASSERT_EQ(entry != nullptr, expect != nullptr) << round << " " << tag;
      if (!entry) continue;
      ASSERT_EQ(entry->offset, expect->offset) << round << " " << tag;
      ASSERT_EQ(entry->number, expect->number) << round << " " << tag;
    }
    for (std::int32_t b = 0; b < gedcom::kBucketCount; ++b) {
      ASSERT_EQ(chains.broken(b), expected[static_cast<std::size_t>(b)].broken) << round << " " << b;
    }
  }
  EXPECT_GE(ready, 10);
}

// A tag of bucket `bucket` made of `prefix` and a number.
std::string tagOfBucket(std::int32_t bucket, const std::string& prefix) {
  for (int n = 0;; ++n) {
    std::string tag = testsupport::numbered(prefix, n);
    if (gedcom::tagBucket(tag.c_str()) == bucket) return tag;
  }
}

// Writes a tag record at byte `at` of `gdi`.
void putRecord(std::string& gdi, std::size_t at, const std::string& name, std::int32_t offset, std::int32_t next,
               std::int32_t number) {
  gedcomtest::putTagRecord(gdi, at, gedcomtest::tagRecord(name, offset, next, number));
}

// Chains whose order differs from the file's: a name that repeats with its
// later record first in the chain, and a link into the middle of a record
// (where a record of the chain's bucket is read), alone and together.
TEST_F(GedcomTest, KeptRecordsFollowChainOrderNotFileOrder) {
  const std::int32_t bucket = gedcom::tagBucket("I1");
  const std::string twin = tagOfBucket(bucket, "T");
  const std::string between = tagOfBucket(bucket, "B");
  auto at = [](std::int32_t n) { return static_cast<std::size_t>(gedcom::tagRecordPosition(n)); };
  for (bool oddLink : {false, true}) {
    SCOPED_TRACE(oddLink);
    std::string gdi = gedcomtest::emptyTagIndex(8);
    gedcomtest::putBucketHead(gdi, bucket, 4);
    // Chain: record 4, record 2, then the record 16 bytes into record 5, or
    // record 6; the twin name is in records 2 and 4.
    const auto oddPosition = static_cast<std::int32_t>(at(5) + 16);
    putRecord(gdi, at(4), twin, 40, gedcom::tagRecordPosition(2), 4);
    putRecord(gdi, at(2), twin, 20, oddLink ? oddPosition : gedcom::tagRecordPosition(6), 2);
    putRecord(gdi, at(6), "I1", 60, 0, 6);
    if (oddLink) putRecord(gdi, at(5) + 16, between, 55, 0, 5);
    installIndex(gdi, "c.gdi");
    gedcom::PagedFile file;
    ASSERT_TRUE(file.open("c.gdi", "rb", 4));
    TagChains chains;
    chains.build(file, "c.gdi");
    ASSERT_TRUE(chains.ready());
    expectWhatWalksFind(file, chains, {twin, between, "I1"});
    const TagChains::Entry* first = chains.find(gedcom::tagKeyOf(twin.c_str()));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->offset, 40);  // record 4, met first
    EXPECT_EQ(chains.find(gedcom::tagKeyOf("I1")) != nullptr, !oddLink);
    EXPECT_EQ(chains.find(gedcom::tagKeyOf(between.c_str())) != nullptr, oddLink);
  }
}

// A chain that runs forward through the file, as the builder links them,
// but passes a record whose name belongs to another bucket: a walk of that
// bucket never reaches it, so its name is not found.
TEST_F(GedcomTest, ForwardChainPassesAStrayRecord) {
  const std::int32_t bucket = gedcom::tagBucket("I1");
  const std::string twin = tagOfBucket(bucket, "T");
  std::string stray = "S1";
  ASSERT_NE(gedcom::tagBucket(stray.c_str()), bucket);
  auto at = [](std::int32_t n) { return static_cast<std::size_t>(gedcom::tagRecordPosition(n)); };
  std::string gdi = gedcomtest::emptyTagIndex(3);
  gedcomtest::putBucketHead(gdi, bucket, 1);
  putRecord(gdi, at(1), "I1", 10, gedcom::tagRecordPosition(2), 1);
  putRecord(gdi, at(2), stray, 20, gedcom::tagRecordPosition(3), 2);
  putRecord(gdi, at(3), twin, 30, 0, 3);
  installIndex(gdi, "f.gdi");
  gedcom::PagedFile file;
  ASSERT_TRUE(file.open("f.gdi", "rb", 4));
  TagChains chains;
  chains.build(file, "f.gdi");
  ASSERT_TRUE(chains.ready());
  ASSERT_NE(chains.find(gedcom::tagKeyOf("I1")), nullptr);
  EXPECT_EQ(chains.find(gedcom::tagKeyOf("I1"))->offset, 10);
  ASSERT_NE(chains.find(gedcom::tagKeyOf(twin.c_str())), nullptr);
  EXPECT_EQ(chains.find(gedcom::tagKeyOf(twin.c_str()))->offset, 30);
  EXPECT_EQ(chains.find(gedcom::tagKeyOf(stray.c_str())), nullptr);
}

TEST(NumberedTag, SplitsOnlyPrefixAndPlainNumber) {
  struct Case {
    const char* tag;
    bool numbered;
    std::uint32_t prefix;
    std::uint32_t number;
  };
  const Case cases[] = {
      {"I1", true, 'I', 1},
      {"F65535", true, 'F', 65535},
      {"I0", true, 'I', 0},
      {"SUB12", true, 0x535542, 12},
      {"ABCD999999999", true, 0x41424344, 999999999},
      {"ABCDE1", false, 0, 0},      // prefix too long
      {"I1000000000", false, 0, 0},  // ten digits
      {"I01", false, 0, 0},          // leading zero: not the key of I1
      {"I00", false, 0, 0},
      {"12", false, 0, 0},           // no prefix
      {"I", false, 0, 0},
      {"", false, 0, 0},
      {"I1A", false, 0, 0},
      {"I 1", true, 0x4920, 1},
      {"I-1", true, 0x492D, 1},
      {"\xC4\xD6" "5", true, 0xC4D6, 5},
  };
  for (const Case& c : cases) {
    std::uint32_t prefix = 7;
    std::uint32_t number = 7;
    bool numbered = gedcom::numberedTag(gedcom::tagKeyOf(c.tag), prefix, number);
    EXPECT_EQ(numbered, c.numbered) << c.tag;
    if (!numbered || !c.numbered) continue;
    EXPECT_EQ(prefix, c.prefix) << c.tag;
    EXPECT_EQ(number, c.number) << c.tag;
  }
}

// Sound chains over `names` in file order, each record at the end of the
// chain of its name's bucket; record n has offset 10 n and number n.
std::string soundIndex(const std::vector<std::string>& names) {
  std::string gdi = gedcomtest::emptyTagIndex(names.size());
  std::vector<std::int32_t> tails(gedcom::kBucketCount, 0);
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto n = static_cast<std::int32_t>(i + 1);
    putRecord(gdi, static_cast<std::size_t>(gedcom::tagRecordPosition(n)), names[i], 10 * n, 0, n);
    std::int32_t bucket = gedcom::tagBucket(names[i].c_str());
    auto b = static_cast<std::size_t>(bucket);
    if (tails[b] == 0) {
      gedcomtest::putBucketHead(gdi, bucket, n);
    } else {
      auto tail = static_cast<std::size_t>(gedcom::tagRecordPosition(tails[b]));
      gedcomtest::putNext(gdi, tail, gedcom::tagRecordPosition(n));
    }
    tails[b] = n;
  }
  return gdi;
}

// Tags by number beside tags that only look like it: leading zeros, more
// prefixes than are kept by number, numbers too sparse for an array, and a
// repeated name.
TEST_F(GedcomTest, TagsByNumberFindWhatChainWalksFind) {
  std::vector<std::string> names = {"I1", "I01", "I001", "I0", "F3", "F2", "I2", "A1", "B1", "C1", "D1", "E1",
                                    "X1", "X900000", "I3", "I2", "I12A", "@", "I1000000000", "F1",
                                    "ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOPQRS"};
  for (int n = 4; n < 300; ++n) names.push_back(testsupport::numbered("I", n));
  std::vector<std::string> probes = names;
  for (const char* tag : {"I300", "I301", "I99999", "F0", "F4", "X2", "E2", "A0", "I0001", "Z1", "",
                          "ABCDEFGHIJKLMNOPQR", "ABCDEFGHIJKLMN"}) {
    probes.push_back(tag);
  }
  std::string gdi = soundIndex(names);
  installIndex(gdi, "n.gdi");
  gedcom::PagedFile file;
  ASSERT_TRUE(file.open("n.gdi", "rb", 4));
  TagChains chains;
  chains.build(file, "n.gdi");
  ASSERT_TRUE(chains.ready());
  expectWhatWalksFind(file, chains, probes);
  EXPECT_EQ(chains.find(gedcom::tagKeyOf("I2"))->offset, 70);  // the first I2
}

// Chains of numbered tags that do not run forward through the file: the
// later of two records of a name first in its chain, and a link into the
// middle of a record. The records kept are still what walks find.
TEST_F(GedcomTest, NumberedTagsInChainsOutOfFileOrder) {
  std::vector<std::string> names;
  for (int n = 0; n < 300; ++n) names.push_back(testsupport::numbered("I", n));
  names.push_back("I7");
  const auto last = static_cast<std::int32_t>(names.size());
  for (bool oddLink : {false, true}) {
    SCOPED_TRACE(oddLink);
    std::string gdi = soundIndex(names);
    const std::int32_t bucket = gedcom::tagBucket("I7");
    // The second I7 ends its chain: it moves to the front.
    const std::int32_t second = gedcom::tagRecordPosition(last);
    for (std::size_t at = gedcom::kBucketAreaSize; at < gdi.size(); at += gedcom::kTagRecordSize) {
      if (gedcomtest::tagRecordAt(gdi, at).next == second) gedcomtest::putNext(gdi, at, 0);
    }
    gedcomtest::putNext(gdi, static_cast<std::size_t>(second),
                        gedcom::tagRecordPosition(gedcomtest::bucketHeadOf(gdi, bucket)));
    gedcomtest::putBucketHead(gdi, bucket, last);
    std::string stray;
    if (oddLink) {
      // A record half way into two spare ones, linked from the end of I5's chain.
      const auto other = gedcom::tagBucket("I5");
      stray = tagOfBucket(other, "B");
      std::size_t spare = gdi.size();
      gdi.append(2 * gedcom::kTagRecordSize, '\0');
      putRecord(gdi, spare + 16, stray, 99, 0, 9);
      auto head = static_cast<std::size_t>(gedcom::tagRecordPosition(gedcomtest::bucketHeadOf(gdi, other)));
      std::size_t at = gedcomtest::chainEnd(gdi, head);
      gedcomtest::putNext(gdi, at, static_cast<std::int32_t>(spare + 16));
    }
    installIndex(gdi, "o.gdi");
    gedcom::PagedFile file;
    ASSERT_TRUE(file.open("o.gdi", "rb", 4));
    TagChains chains;
    chains.build(file, "o.gdi");
    ASSERT_TRUE(chains.ready());
    std::vector<std::string> probes = names;
    probes.push_back("I300");
    if (oddLink) probes.push_back(stray);
    expectWhatWalksFind(file, chains, probes);
    ASSERT_NE(chains.find(gedcom::tagKeyOf("I7")), nullptr);
    EXPECT_EQ(chains.find(gedcom::tagKeyOf("I7"))->offset, 10 * last);
    EXPECT_EQ(chains.find(gedcom::tagKeyOf(stray.c_str())) != nullptr, oddLink);
  }
}

}  // namespace
