// A read buffer's bytes seen as windows where they lie, mixed with the other reads.
#include <gtest/gtest.h>

#include <string>

#include "platform/file.h"
#include "support/test_support.h"

namespace {

TEST(FileWindow, GivesTheBufferedBytesInFileOrder) {
  testsupport::TempDir dir;
  std::string text;
  // The text fills more than three read buffers, so the windows have to be refilled along the way.
  for (int i = 0; text.size() < 3 * platform::File::kReadBufferSize; ++i) text += "line " + std::to_string(i) + "\n";
  testsupport::writeFile(dir.file("f"), text);
  platform::File file = platform::File::open(dir.file("f").c_str(), "r");
  // Windows, a line read between them, part of each window passed, and
  // now and then the window extended.
  std::string got;
  char line[64];
  // Windows and readLine share one position, so the bytes taken by either, appended in turn, must
  // rebuild the text. An empty window ends the loop and must come with atEnd set.
  for (int round = 0;; ++round) {
    const char* data = nullptr;
    bool atEnd = false;
    std::size_t size = file.window(data, atEnd);
    if (size == 0) {
      EXPECT_TRUE(atEnd);
      break;
    }
    ASSERT_NE(data, nullptr);
    // Half the window plus one is at least one byte and at most the whole window: a size of 1
    // gives 1, a size of 10 gives 6. The loop therefore moves on in each round.
    std::size_t taken = round % 3 == 0 ? size : size / 2 + 1;
    got.append(data, taken);
    file.advance(taken);
    if (round % 5 == 1) {
      std::size_t before = file.window(data, atEnd);
      // The bytes are copied because extending may move them in the buffer; `data` is fetched
      // again before the comparison.
      std::string held(data, before);
      if (file.extend()) {
        std::size_t after = file.window(data, atEnd);
        ASSERT_GT(after, before);
        ASSERT_EQ(std::string(data, before), held);
      }
    }
    // The text has bare LF ends, so what readLine stores equals the file's bytes and can be
    // appended unchanged.
    if (round % 2 && file.readLine(line, sizeof line) > 0) got += line;
  }
  EXPECT_TRUE(got == text);
  EXPECT_FALSE(file.hadError());
  EXPECT_EQ(file.tell(), static_cast<std::int32_t>(text.size()));
}

TEST(FileWindow, IsEmptyForFilesThatDoNotReadThroughABuffer) {
  testsupport::TempDir dir;
  const char* data = "x";
  bool atEnd = false;
  platform::File writing = platform::File::open(dir.file("w").c_str(), "w");
  EXPECT_EQ(writing.window(data, atEnd), 0u);
  EXPECT_TRUE(atEnd);
  EXPECT_FALSE(writing.extend());
  // Opening the same name to write has already created the file, so this finds an empty file, not
  // a missing one.
  platform::File empty = platform::File::open(dir.file("w").c_str(), "r");
  EXPECT_EQ(empty.window(data, atEnd), 0u);
  EXPECT_FALSE(empty.extend());
}

}  // namespace
