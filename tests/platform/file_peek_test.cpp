// Looking at a read buffer's bytes where they lie, mixed with the other reads.
#include <gtest/gtest.h>

#include <string>

#include "platform/file.h"
#include "support/test_support.h"

namespace {

TEST(FilePeek, GivesTheBufferedBytesInFileOrder) {
  testsupport::TempDir dir;
  std::string text;
  for (int i = 0; text.size() < 3 * platform::File::kReadBufferSize; ++i) text += "line " + std::to_string(i) + "\n";
  testsupport::writeFile(dir.file("f"), text);
  platform::File file = platform::File::open(dir.file("f").c_str(), "r");
  // Peeked bytes, a line read between them, and part of each block consumed.
  std::string got;
  char line[64];
  for (int round = 0;; ++round) {
    const char* data = nullptr;
    std::size_t size = file.peekBuffer(data);
    if (size == 0) break;
    ASSERT_NE(data, nullptr);
    std::size_t taken = round % 3 == 0 ? size : size / 2 + 1;
    got.append(data, taken);
    file.consumeBuffer(taken);
    if (round % 2 && file.readLine(line, sizeof line) > 0) got += line;
  }
  EXPECT_TRUE(got == text);
  EXPECT_FALSE(file.hadError());
  EXPECT_EQ(file.tell(), static_cast<std::int32_t>(text.size()));
}

TEST(FilePeek, GivesNothingForFilesThatDoNotReadThroughABuffer) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir.file("f"), "abc\n");
  const char* data = "x";
  platform::File writing = platform::File::open(dir.file("w").c_str(), "w");
  EXPECT_EQ(writing.peekBuffer(data), 0u);
  EXPECT_EQ(data, nullptr);
  platform::File both = platform::File::open(dir.file("f").c_str(), "rb+");
  EXPECT_EQ(both.peekBuffer(data), 0u);
  platform::File empty = platform::File::open(dir.file("w").c_str(), "r");
  EXPECT_EQ(empty.peekBuffer(data), 0u);
}

}  // namespace
