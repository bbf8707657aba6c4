// The sort's memory: how much it takes, how it shrinks its requests, how runs
// fill it, and the guard checks at release.
#include <unistd.h>

#include <memory>

#include "sort_fixture.h"

namespace fsorttest {
namespace {

using fsort::BufferPool;
using fsort::kGuardByte;
using fsort::sortState;

// kRecordLength is 134, so 268 bytes are taken off 65535. The request for such a buffer is 65267 +
// 134 + 2 = 65403 bytes.
constexpr unsigned kFullUsable = 65535 - 2 * kRecordLength;  // 65267

class PoolTest : public SortTest {
 protected:
  BufferPool& pool() { return sortState().pool; }
  SortRequest defaults() const { return request(byteOrder, false); }
};

TEST_F(PoolTest, WithMemoryForEverythingItHoldsTenFullBuffers) {
  SortRequest r = defaults();
  fsort::poolAllocate(r);
  EXPECT_EQ(pool().tableCapacity, 10000);
  ASSERT_EQ(pool().slotCount, 10);
  for (const auto& slot : pool().slots) {
    EXPECT_EQ(slot.usableSize, kFullUsable);
    // The guard sits at the first byte past the usable ones, so a write that runs one byte over
    // changes it.
    EXPECT_EQ(static_cast<unsigned char>(slot.address[slot.usableSize]), kGuardByte);
  }
  EXPECT_EQ(fsort::tableGuard(), kGuardByte);
  EXPECT_EQ(pool().strPtrs[0], pool().slots[0].address);
  EXPECT_EQ(pool().strPtrs[1], nullptr);
  // With all guards intact the release must print nothing, so any text captured here is a false
  // alarm.
  testing::internal::CaptureStderr();
  fsort::poolRelease(r);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(PoolTest, RequestsShrinkStepByStep) {
  auto sizes = std::make_shared<std::vector<std::size_t>>();
  // The hook returns true to refuse a request, and index counts requests from 0. It holds the
  // vector through a shared pointer because it stays installed until TearDown, after the locals of
  // the test are gone.
  platform::setAllocationHook([sizes](std::size_t size, unsigned long index) {
    sizes->push_back(size);
    if (index < 5000) return true;         // the table search
    if (index <= 5002) return false;       // the table and both read buffers
    return size > 50000;                   // string buffers
  });
  SortRequest r = defaults();
  fsort::poolAllocate(r);
  EXPECT_EQ(pool().tableCapacity, 5000);
  // Each refused try asks for one entry less. Tries 0 to 4999 are refused and try 5000, for 5000
  // entries, is granted.
  for (unsigned i = 0; i <= 5000; ++i) ASSERT_EQ((*sizes)[i], (10000 - i) * sizeof(char*) + 3) << i;
  EXPECT_EQ((*sizes)[5001], kRecordLength + 1u);
  EXPECT_EQ((*sizes)[5002], kRecordLength + 1u);
  // One slot: 65403 bytes down by 134 to the first size within 50000 (49857 usable).
  const unsigned fitting = kFullUsable - 115 * kRecordLength;
  ASSERT_EQ(pool().slotCount, 10);
  for (const auto& slot : pool().slots) EXPECT_EQ(slot.usableSize, fitting);
  for (unsigned k = 0; k <= 115; ++k) {
    ASSERT_EQ((*sizes)[5003 + k], kFullUsable - k * kRecordLength + kRecordLength + 2) << k;
  }
  // Every slot starts again from the full size instead of the size that last fitted, so each of
  // the ten makes 115 refused requests and a granted one.
  EXPECT_EQ(sizes->size(), 5003u + 10 * 116);
}

TEST_F(PoolTest, FillingStopsAtTheFirstSlotThatFails) {
  auto sizes = std::make_shared<std::vector<std::size_t>>();
  platform::setAllocationHook([sizes](std::size_t size, unsigned long index) {
    sizes->push_back(size);
    // Requests 0 to 3 are the table, the two read buffers and the first string buffer; everything
    // after them is refused.
    return index > 3;
  });
  SortRequest r = defaults();
  fsort::poolAllocate(r);
  EXPECT_EQ(pool().slotCount, 1);
  // The second slot tried 65267 down to 31901 usable bytes: 250 requests.
  EXPECT_EQ(sizes->size(), 4u + 250u);
  // 31901 is 65267 - 249 * 134, the last size tried before the slot is given up. The pool then
  // carries on with the one buffer it has.
  EXPECT_EQ(sizes->back(), 31901u + kRecordLength + 2u);
}

TEST_F(PoolTest, AllocationFailuresEndTheRun) {
  struct Case {
    const char* name;
    platform::AllocationHook hook;
    std::string expected;
  };
  // In the first case the refusals cover the tries for 10000 down to 201 entries, and the message
  // names 200 lines. The others grant the table at request 0, so requests 1 and 2 are the read
  // buffers and 3 is the first string buffer.
  const Case cases[] = {
      {"no table", [](std::size_t, unsigned long index) { return index < 9800; },
       "^Unable to allocate pointer buf for 806 bytes, 200 lines\n"
       "Error = 12  Cannot allocate memory\n"
       "Heap dump from fsort line 973\nNear heap [0-9]+\nOK - end of heap\n$"},
      {"no readBuf1", [](std::size_t, unsigned long index) { return index == 1; },
       "^Unable to allocate readBuf1 of 134 bytesError = 12  Cannot allocate memory\n$"},
      {"no readBuf2", [](std::size_t, unsigned long index) { return index == 2; },
       "^Unable to allocate readBuf2 of 134 bytesError = 12  Cannot allocate memory\n$"},
      {"no string buffer", [](std::size_t, unsigned long index) { return index > 2; },
       "^Unable to allocate string buf of 31901 bytesError = 12  Cannot allocate memory\n$"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SortRequest r = defaults();
    // EXPECT_EXIT runs this in a child process, so neither the redirected output nor the hook
    // reaches the test process or the next case. Only standard error is matched against the
    // pattern.
    auto allocate = [&] {
      dup2(2, 1);  // the heap report goes to standard output; match it here too
      platform::setAllocationHook(c.hook);
      fsort::poolAllocate(r);
    };
    EXPECT_EXIT(allocate(), testing::ExitedWithCode(255), c.expected);
  }
}

TEST_F(PoolTest, OneBufferEndsARunWhenLessThanLPlus10BytesAreLeft) {
  platform::setAllocationHook(limitPool(10000, 1));
  std::string text;
  // The suffix runs from 1000 to 1999, always four digits, so each line has 94 + 4 = 98 characters
  // and the count of lines per buffer can be worked out.
  for (int i = 0; i < 1000; ++i) text += std::string(94, 'a' + i % 26) + std::to_string(1000 + i) + "\n";
  testsupport::writeFile(input, text);
  // The prefix is set by hand, without a private directory, so that the runs land in the work
  // directory as S0.TMP and S1.TMP.
  std::snprintf(sortState().tmpPrefix, sizeof sortState().tmpPrefix, "%s", work.file("S").c_str());
  SortRequest r = defaults();
  fsort::poolAllocate(r);
  ASSERT_EQ(pool().slotCount, 1);
  fsort::sortPass(r);
  // Each 98-character line counts 99 + 2 bytes; after 645 of them
  // 65267 - 645 * 101 = 122 bytes are left, less than 134 + 10.
  EXPECT_EQ(sortState().tmpCounter, 1);
  EXPECT_EQ(toRecords(testsupport::readFile(work.file("S0.TMP"))).size(), 645u);
  EXPECT_EQ(toRecords(testsupport::readFile(work.file("S1.TMP"))).size(), 355u);
  EXPECT_FALSE(testsupport::fileExists(work.file("S2.TMP")));
  fsort::poolRelease(r);
}

TEST_F(PoolTest, ADamagedBufferGuardEndsTheRun) {
  SortRequest r = defaults();
  fsort::poolAllocate(r);
  auto& slot = pool().slots[3];
  // This overwrites the guard byte itself and no text. Slots are numbered from 0, so the fourth
  // slot is reported as buf 3.
  slot.address[slot.usableSize] = 'X';
  EXPECT_EXIT(fsort::poolRelease(r), testing::ExitedWithCode(255), "^failed sanity test 4 in buf 3\n$");
}

// Unlike a damaged buffer guard, a damaged table does not end the run: the release writes its
// message, returns, and leaves no slots behind. That lets both cases run in this process.
TEST_F(PoolTest, ADamagedTableIsReportedAtRelease) {
  struct Case {
    const char* name;
    void (*damage)(BufferPool&);
    const char* expected;
  };
  const Case cases[] = {
      {"guard", [](BufferPool&) { fsort::tableGuard() = 0; }, "failed sanity test 3\n"},
      {"address", [](BufferPool& p) { p.strPtrs = nullptr; }, "strPtrs modified 2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SortRequest r = defaults();
    fsort::poolAllocate(r);
    c.damage(pool());
    testing::internal::CaptureStderr();
    fsort::poolRelease(r);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
    EXPECT_EQ(pool().slotCount, 0);
  }
}

}  // namespace
}  // namespace fsorttest
