// The chains copied when an index is opened, against a plain walk of the
// same file from each bucket head, on sound and damaged tag index files.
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
#include "platform/coding.h"
#include "support/test_support.h"

namespace {

using gedcom::TagChains;
using gedcomtest::GedcomTest;

struct Chain {
  std::vector<TagChains::Entry> entries;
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
      const char* name = reinterpret_cast<const char*>(bytes);
      std::uint32_t hash = gedcom::fullNameHash(name, strnlen(name, gedcom::kXrefMaxLength));
      chains[static_cast<std::size_t>(b)].entries.push_back(TagChains::Entry{hash, position});
      ++total;
      std::int32_t next = platform::decodeLE32(bytes + 24);
      if (next == 0) break;
      position = next;
    }
  }
  return total <= limit;
}

// A tag index of `records` records whose heads and links are sound, point
// anywhere in the file, outside it, back into the chain or between records.
std::string randomIndex(std::mt19937& random, int records, int damage) {
  std::string gdi(static_cast<std::size_t>(gedcom::kBucketAreaSize) + 32u * static_cast<std::size_t>(records), '\0');
  auto put = [&gdi](std::size_t offset, std::int32_t value) {
    unsigned char bytes[4];
    platform::encodeLE32(bytes, value);
    gdi.replace(offset, 4, reinterpret_cast<char*>(bytes), 4);
  };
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
  for (int n = 1; n <= records; ++n) {
    std::size_t at = static_cast<std::size_t>(gedcom::tagRecordPosition(n));
    std::string name = "I" + std::to_string(random() % 100000);
    gdi.replace(at, name.size(), name);
    bool sound = static_cast<int>(random() % 100) >= damage;
    // Sound links go forward within the file, as the builder writes them.
    std::int32_t next = n < records && random() % 3 != 0 ? gedcom::tagRecordPosition(n + 1 + static_cast<int>(random() % 5)) : 0;
    if (next > gedcom::tagRecordPosition(records)) next = 0;
    put(at + 24, sound ? next : anyLink(n));
  }
  for (std::int32_t b = 0; b < gedcom::kBucketCount; ++b) {
    std::int32_t head = random() % 4 == 0 ? 1 + static_cast<std::int32_t>(random() % records) : 0;
    if (static_cast<int>(random() % 100) < damage) head = static_cast<std::int32_t>(random() % (2 * records + 3)) - 1;
    put(4 * static_cast<std::size_t>(b), head);
  }
  return gdi;
}

TEST_F(GedcomTest, CopiedChainsAreTheChainsOfTheFile) {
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
        std::size_t at = 4 * static_cast<std::size_t>(b);
        if (head == 0) head = gedcomtest::le32(gdi, at);
        if (b > 0) gdi.replace(at, 4, std::string(4, '\0'));
      }
      unsigned char first[4];
      platform::encodeLE32(first, head);
      gdi.replace(0, 4, reinterpret_cast<char*>(first), 4);
      std::size_t at = static_cast<std::size_t>(gedcom::tagRecordPosition(head));
      while (gedcomtest::le32(gdi, at + 24) != 0) at = static_cast<std::size_t>(gedcomtest::le32(gdi, at + 24));
      unsigned char bytes[4];
      platform::encodeLE32(bytes, static_cast<std::int32_t>(at));
      gdi.replace(at + 24, 4, reinterpret_cast<char*>(bytes), 4);
    }
    std::string name = "t" + std::to_string(round) + ".gdi";
    testsupport::writeFile(name, gdi);
    for (std::int32_t b = 0; b < gedcom::kBucketCount; ++b) {
      gedcom::setHashPointer(b, platform::decodeLE32(reinterpret_cast<const unsigned char*>(gdi.data()) + 4 * b));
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
    for (std::int32_t b = 0; b < gedcom::kBucketCount; ++b) {
      const Chain& chain = expected[static_cast<std::size_t>(b)];
      ASSERT_EQ(chains.end(b) - chains.begin(b), static_cast<std::ptrdiff_t>(chain.entries.size())) << round << " " << b;
      for (std::size_t i = 0; i < chain.entries.size(); ++i) {
        ASSERT_EQ(chains.begin(b)[i].nameHash, chain.entries[i].nameHash) << round << " " << b << " " << i;
        ASSERT_EQ(chains.begin(b)[i].position, chain.entries[i].position) << round << " " << b << " " << i;
      }
      ASSERT_EQ(chains.broken(b), chain.broken) << round << " " << b;
    }
  }
  EXPECT_GE(ready, 10);
}

}  // namespace
