/*
 * Pins the tag hash and what rests on it to known values: the mix table built on first use, the
 * bucket heads kept in two halves with a guard byte at the end of each, and the names made for
 * index files. All of the hash state is module-wide, so the fixture resets it before and after
 * each of its tests. The tables must be allocated before a head is set or read. Runs that end the
 * program happen in a child process, so the state they change there never reaches the test.
 */
#include "gedcom/hash.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "gedcom/index.h"
#include "gedcom/state.h"
#include "platform/alloc.h"
#include "support/test_support.h"

namespace {

using gedcom::getHashPointer;
using gedcom::hashBytes;
using gedcom::setHashPointer;
using gedcom::tagHash;

class HashTest : public ::testing::Test {
 protected:
  void SetUp() override { gedcom::resetModuleState(); }
  void TearDown() override {
    // A hook left set would go on acting on the allocations of later tests.
    platform::setAllocationHook({});
    gedcom::resetModuleState();
  }
};

// In these rows the bucket is the hash modulo 16384: for "abc", 79863 - 4 * 16384 = 14327.
TEST_F(HashTest, WorkedValues) {
  struct Case {
    const char* text;
    std::uint32_t raw;
    std::uint32_t hash;
    std::int32_t bucket;
  } cases[] = {
      {"abc", 0x6F2FED80u, 79863, 14327},
      {"I1", 0x4E404000u, 51697, 2545},
      {"F1", 0x4EAE4000u, 61305, 12153},
      {"", 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(tagHash(c.text, std::strlen(c.text)), c.hash);
    EXPECT_EQ(hashBytes(c.text, std::strlen(c.text)), c.raw);
    EXPECT_EQ(gedcom::tagBucket(c.text), c.bucket);
  }
}

TEST_F(HashTest, MixTableIsBuiltOnFirstUse) {
  EXPECT_TRUE(gedcom::moduleState().mixTablePending);
  EXPECT_EQ(tagHash("I1", 2), 51697u);
  EXPECT_FALSE(gedcom::moduleState().mixTablePending);
  struct Entry {
    int index;
    std::uint32_t value;
  } entries[] = {{0, 0},           {1, 0x48000000u},  {2, 0x24000000u},
                 {3, 0x6C000000u}, {64, 0x01200000u}, {127, 0x70E00000u}};
  const std::uint32_t* table = gedcom::moduleState().mixTable;
  // The entries combine by exclusive or, one shifted value per bit of the index: entry 3 is
  // 0x48000000 ^ 0x24000000 = 0x6C000000, and entry 64 is entry 1 shifted right by 6.
  for (const auto& e : entries) EXPECT_EQ(table[e.index], e.value) << e.index;
  for (int i = 0; i < 128; ++i) EXPECT_EQ(table[i] & 0x80000000u, 0u) << i;
}

TEST_F(HashTest, EighthBitDoesNotChangeTheHash) {
  const char plain[] = "I1";
  // The literal is split because "\xC91" would be read as one longer hex escape.
  const char high[] = "\xC9" "1";  // 'I' with its eighth bit set
  EXPECT_EQ(hashBytes(high, 2), hashBytes(plain, 2));
}

TEST_F(HashTest, BucketHeadsAcrossTheTwoHalves) {
  gedcom::allocateIndexTables();
  gedcom::clearHashPointers();
  // 8191 and 8192 are the last head of the first half and the first of the second; their
  // neighbours must stay 0.
  for (std::int32_t bucket : {0, 8191, 8192, 16383}) setHashPointer(bucket, bucket + 100000);
  EXPECT_EQ(getHashPointer(0), 100000);
  EXPECT_EQ(getHashPointer(8191), 108191);
  EXPECT_EQ(getHashPointer(8192), 108192);
  EXPECT_EQ(getHashPointer(16383), 116383);
  EXPECT_EQ(getHashPointer(1), 0);
  EXPECT_EQ(getHashPointer(8190), 0);
  EXPECT_EQ(getHashPointer(8193), 0);
  // Setting every head leaves the guard bytes alone.
  for (std::int32_t bucket = 0; bucket < gedcom::kBucketCount; ++bucket) setHashPointer(bucket, -1);
  for (unsigned char* half : gedcom::moduleState().hashHalves) {
    EXPECT_EQ(half[gedcom::kHalfBlockSize - 1], 'U');
  }
  gedcom::releaseIndexTables();
  EXPECT_EQ(gedcom::moduleState().hashHalves[0], nullptr);
}

TEST_F(HashTest, OverwrittenGuardEndsTheRun) {
  gedcom::allocateIndexTables();
  gedcom::moduleState().hashHalves[0][gedcom::kHalfBlockSize - 1] = 0;
  // The exit happens in a child process, so both halves are still allocated here afterwards.
  EXPECT_EXIT(gedcom::releaseIndexTables(), ::testing::ExitedWithCode(255),
              "^hashPointers1 corrupted\n$");
  // With the first guard whole again, only the second half can be the one reported.
  gedcom::moduleState().hashHalves[0][gedcom::kHalfBlockSize - 1] = 'U';
  gedcom::moduleState().hashHalves[1][gedcom::kHalfBlockSize - 1] = 'x';
  EXPECT_EXIT(gedcom::releaseIndexTables(), ::testing::ExitedWithCode(255),
              "^hashPointers2 corrupted\n$");
}

TEST_F(HashTest, FailedAllocationReportsTheHeap) {
  testsupport::TempDir dir;
  std::string out = dir.file("stdout");
  for (unsigned long failing : {0ul, 1ul}) {
    SCOPED_TRACE(failing);
    // The death test matches only stderr, so the child sends its stdout to a file that the parent
    // reads afterwards.
    EXPECT_EXIT(
        {
          std::freopen(out.c_str(), "w", stdout);
          platform::setAllocationHook(
              [failing](std::size_t size, unsigned long index) {
                return size == gedcom::kHalfBlockSize && index == failing;
              });
          gedcom::allocateIndexTables();
        },
        ::testing::ExitedWithCode(255), "");
    std::string printed = testsupport::readFile(out);
    // rfind from position 0 is a prefix test; what the heap dump prints after its heading is left
    // open.
    EXPECT_EQ(printed.rfind("Unable to allocate hashPointers\n;Heap dump from gedhash line 249\n", 0),
              0u)
        << printed;
  }
}

TEST(IndexFileName, Table) {
  // Only '/' separates directories, and only the last extension goes: "family.tree.ged" gives
  // "family.tree".
  struct Case {
    const char* path;
    const char* base;
    const char* gdi;
  } cases[] = {
      {"SMITH", "SMITH", "SMITH.gdi"},
      {"SMITH.GED", "SMITH", "SMITH.gdi"},
      {"family.tree.ged", "family.tree", "family.tree.gdi"},
      {"/home/a.b/SMITH", "SMITH", "SMITH.gdi"},
      {"../data/royal92.ged", "royal92", "royal92.gdi"},
      {"C:family.ged", "C:family", "C:family.gdi"},
      {"dir\\name.ged", "dir\\name", "dir\\name.gdi"},
      {"dir/", "", ".gdi"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    char out[gedcom::kNameCapacity];
    gedcom::fileBaseName(c.path, out, sizeof out, true);
    EXPECT_STREQ(out, c.base);
    gedcom::indexFileName(c.path, ".gdi", out, sizeof out);
    EXPECT_STREQ(out, c.gdi);
  }
  char out[gedcom::kNameCapacity];
  gedcom::fileBaseName("/x/family.tree.ged", out, sizeof out, false);
  EXPECT_STREQ(out, "family.tree.ged");
  char tiny[6];
  // Six bytes hold five characters and the terminating NUL, so "family.ged" is cut to "famil".
  gedcom::fileBaseName("/x/family.ged", tiny, sizeof tiny, false);
  EXPECT_STREQ(tiny, "famil");
}

}  // namespace
