// Copying the sorted index into the page against the general text copy.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "chart/name_index.h"
#include "chart/text_copy.h"
#include "support/test_support.h"

namespace {

using testsupport::readFile;
using testsupport::writeFile;

std::string copiedBy(void (*copy)(const char*, platform::File&), const std::string& input, const std::string& page) {
  platform::File out = platform::File::open(page.c_str(), "w");
  copy(input.c_str(), out);
  EXPECT_TRUE(out.close());
  return readFile(page);
}

void generalCopy(const char* name, platform::File& page) {
  chart::copyTextFile(name, page, chart::kIndexRecordLength + 1);
}

// Lines of every length around the longest piece, all three line ends, NULs,
// no final newline; large enough that lines fall across the read buffer's end.
std::string mixedText(unsigned seed) {
  std::mt19937 random(seed);
  const char* endings[] = {"\n", "\r\n", "\r"};
  std::string text;
  while (text.size() < 3 * platform::File::kReadBufferSize) {
    std::size_t length = random() % 4 == 0 ? 470 + random() % 20 : random() % 120;
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>(random() % 300 == 0 ? '\0' : 'a' + random() % 26);
    text += endings[random() % 8 == 0 ? 1 + random() % 2 : 0];
  }
  if (seed % 2) text += "last line without its end";
  return text;
}

TEST(CopySortedIndex, WritesWhatTheTextCopyWrites) {
  testsupport::TempDir dir;
  const std::string longest(chart::kIndexRecordLength - 2, 'w');
  std::vector<std::string> texts = {"",
                                    "a\n",
                                    "a",
                                    "\n\n\r\r\n",
                                    longest + "\n" + longest + "x\n" + longest + "xy\n",
                                    std::string("nul\0inside\nnext\n", 16),
                                    std::string("\0\n", 2)};
  for (unsigned seed = 1; seed <= 4; ++seed) texts.push_back(mixedText(seed));
  // A CR as the last byte of the first read buffer, with and without its LF.
  std::string filler;
  while (filler.size() + 100 < platform::File::kReadBufferSize) filler += std::string(99, 'f') + "\n";
  filler += std::string(platform::File::kReadBufferSize - 1 - filler.size(), 'g');
  texts.push_back(filler + "\r\nafter\n");
  texts.push_back(filler + "\rafter\n");
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i);
    writeFile(dir.file("sorted"), texts[i]);
    std::string expected = copiedBy(generalCopy, dir.file("sorted"), dir.file("expected"));
    EXPECT_TRUE(copiedBy(chart::copySortedIndex, dir.file("sorted"), dir.file("page")) == expected);
  }
}

TEST(CopySortedIndex, AMissingFileEndsTheRun) {
  testsupport::TempDir dir;
  platform::File out = platform::File::open(dir.file("page").c_str(), "w");
  EXPECT_EXIT(chart::copySortedIndex(dir.file("missing").c_str(), out), testing::ExitedWithCode(255),
              "^Unable to open input file " + dir.file("missing") + "\\. Aborting\nReason: No such file or directory\n$");
  // Opens, but cannot be read.
  EXPECT_EXIT(chart::copySortedIndex(dir.path().c_str(), out), testing::ExitedWithCode(255),
              "^Unable to read " + dir.path() + "\\. Aborting\nReason: Is a directory\n$");
}

}  // namespace
