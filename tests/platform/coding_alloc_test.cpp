/*
 * Tests three basic services: integers stored in little-endian byte order, allocation that a hook
 * can make fail, and program ends with a message and a status. The allocation hook and the exit
 * hook are global state, so a test that sets one has to take it away again before other code runs.
 * Real exits are checked in a child process by EXPECT_EXIT, which compares both the status and the
 * text on stderr.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/alloc.h"
#include "platform/coding.h"
#include "platform/fatal.h"

namespace {

TEST(Coding, SixteenBitByteOrderAndRoundTrip) {
  unsigned char bytes[2];
  platform::encodeLE16(bytes, 0x1234);
  EXPECT_EQ(bytes[0], 0x34);
  EXPECT_EQ(bytes[1], 0x12);
  // Values such as 0x7f80, stored as 80 7f, have a low byte with its top bit set; sign extension
  // of that byte would spoil the high one.
  for (std::int16_t value : {0, 1, -1, 255, 256, 32767, -32768, -2, 0x7f80}) {
    platform::encodeLE16(bytes, value);
    EXPECT_EQ(platform::decodeLE16(bytes), value);
  }
  const unsigned char negative[2] = {0xfe, 0xff};
  EXPECT_EQ(platform::decodeLE16(negative), -2);
}

TEST(Coding, ThirtyTwoBitByteOrderAndRoundTrip) {
  unsigned char bytes[4];
  platform::encodeLE32(bytes, 0x12345678);
  EXPECT_EQ(bytes[0], 0x78);
  EXPECT_EQ(bytes[1], 0x56);
  EXPECT_EQ(bytes[2], 0x34);
  EXPECT_EQ(bytes[3], 0x12);
  for (std::int32_t value : {0, 1, -1, 255, 65536, INT32_MAX, INT32_MIN, -70000, 0x00ff00ff}) {
    platform::encodeLE32(bytes, value);
    EXPECT_EQ(platform::decodeLE32(bytes), value);
  }
  const unsigned char highBytes[4] = {0x80, 0xff, 0xff, 0x80};
  // The cast gives the same bit pattern as a signed value, since 0x80ffff80 is beyond INT32_MAX.
  EXPECT_EQ(platform::decodeLE32(highBytes), static_cast<std::int32_t>(0x80ffff80u));
}

TEST(Coding, FieldsWrittenSideBySide) {
  unsigned char record[6] = {};
  // 70000 is 0x00011170, hence 70 11 01 00, and -3 is 0xfffd, hence fd ff. The second write must
  // leave the first four bytes alone.
  platform::encodeLE32(record, 70000);
  platform::encodeLE16(record + 4, -3);
  EXPECT_EQ(std::vector<unsigned char>(record, record + 6),
            (std::vector<unsigned char>{0x70, 0x11, 0x01, 0x00, 0xfd, 0xff}));
}

class Allocation : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT too, so no later test meets a hook that still refers to a local
  // variable of this one.
  void TearDown() override { platform::setAllocationHook({}); }
};

TEST_F(Allocation, HookDecidesByRequestNumberAndSize) {
  std::vector<std::size_t> sizes;
  platform::setAllocationHook([&sizes](std::size_t size, unsigned long index) {
    sizes.push_back(size);
    // True refuses the request. Requests count from 0 and refused ones count as well: 10 passes as
    // number 0, 20 is refused as number 1, 999 for its size, and 30 passes as number 3.
    return index == 1 || size == 999;
  });
  void* first = platform::allocate(10);
  EXPECT_NE(first, nullptr);
  // Cleared first, so that ENOMEM can only come from the refused request.
  errno = 0;
  EXPECT_EQ(platform::allocate(20), nullptr);
  EXPECT_EQ(errno, ENOMEM);
  EXPECT_EQ(platform::allocate(999), nullptr);
  void* fourth = platform::allocate(30);
  EXPECT_NE(fourth, nullptr);
  EXPECT_EQ(sizes, (std::vector<std::size_t>{10, 20, 999, 30}));
  platform::release(first);
  platform::release(fourth);

  // Setting a hook starts the count again.
  platform::setAllocationHook([](std::size_t, unsigned long index) { return index == 0; });
  EXPECT_EQ(platform::allocate(1), nullptr);
  void* again = platform::allocate(1);
  EXPECT_NE(again, nullptr);
  platform::release(again);
}

TEST_F(Allocation, WithoutHookEveryRequestPasses) {
  platform::setAllocationHook({});
  void* empty = platform::allocate(0);
  // A request for no bytes still gives a pointer, so null can be read as failure whatever the
  // size.
  EXPECT_NE(empty, nullptr);
  auto* block = static_cast<unsigned char*>(platform::allocate(4096));
  ASSERT_NE(block, nullptr);
  block[4095] = 'U';  // the whole block is usable
  platform::release(block);
  platform::release(empty);
  platform::release(nullptr);
}

TEST(Fatal, StatusMinusOneIsSeenAs255) {
  EXPECT_EXIT(platform::fatal(-1, stderr, "Unable to open %s\n", "x.ged"), ::testing::ExitedWithCode(255),
              "^Unable to open x.ged\n$");
  // The message comes out as it is, with no line feed added, and a status of 0 stays 0.
  EXPECT_EXIT(platform::fatal(0, stderr, "stop"), ::testing::ExitedWithCode(0), "^stop$");
}

// The reason has to start on its own line: a line feed is added only if the message does not end
// in one, and one in the middle does not count. Error number 0 is reported as an input/output
// error.
TEST(Fatal, AFailedCallIsFollowedByItsReason) {
  struct Case {
    const char* name;
    std::function<void()> fail;
    const char* expected;
  } cases[] = {
      {"with a final line feed", [] { platform::fatalBecause(ENOENT, stderr, "Unable to open %s\n", "x.ged"); },
       "^Unable to open x.ged\nReason: No such file or directory\n$"},
      {"without one", [] { platform::fatalBecause(EACCES, stderr, "Unable to open %s\n to read", "x.gdi"); },
       "^Unable to open x.gdi\n to read\nReason: Permission denied\n$"},
      {"an unknown error", [] { platform::fatalBecause(0, stderr, "Unable to add to %s\n", "x"); },
       "^Unable to add to x\nReason: Input/output error\n$"},
      {"a read", [] { platform::fatalReadError("ped_hdr.txt", EISDIR); },
       "^Unable to read ped_hdr.txt. Aborting\nReason: Is a directory\n$"},
      {"a write", [] { platform::fatalWriteError("ped_001.html", ENOSPC); },
       "^Unable to write ped_001.html. Aborting\nReason: No space left on device\n$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(c.fail(), ::testing::ExitedWithCode(255), c.expected);
  }
}

struct HookedExit {
  int status;
};

// The hook must not return, since its callers do not expect to go on; throwing meets that and
// carries the status to the test.
[[noreturn]] void throwHookedExit(int status) { throw HookedExit{status}; }

TEST(Fatal, ExitHookTakesThePlaceOfTheExit) {
  platform::setExitHook(throwHookedExit);
  int seen = 0;
  try {
    platform::fatal(-1, stdout, "%s", "");
  } catch (const HookedExit& exit) {
    seen = exit.status;
  }
  platform::setExitHook(nullptr);
  // The hook gets 255 and not -1, so the status is already reduced to what a parent process would
  // see.
  EXPECT_EQ(seen, 255);
  // Without the hook the process ends again.
  EXPECT_EXIT(platform::exitProgram(3), ::testing::ExitedWithCode(3), "");
}

}  // namespace
