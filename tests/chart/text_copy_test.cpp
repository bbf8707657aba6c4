/*
 * Checks how a text file is copied into a page, both by copyTextFile, which writes to an open
 * file, and by RepeatedTextCopy, which appends to a string. The fixture writes input files into
 * its own temporary directory and returns what each copy added. The plain copy is compared with
 * text worked out by hand, and then serves as the measure for the repeated one. The remaining
 * tests cover when the repeated copy reads its file again and how both end the run when reading
 * fails.
 */
#include "chart/text_copy.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace {

using testsupport::readFile;
using testsupport::writeFile;

class TextCopyTest : public ::testing::Test {
 protected:
  // What copying `name` into a fresh page with `copy` writes.
  template <class Copy>
  std::string copied(Copy copy) {
    // The counter gives each copy a page of its own, so no result is mixed with an earlier one.
    std::string pageName = dir.file("page" + std::to_string(++pages) + ".html");
    platform::File page = platform::File::open(pageName.c_str(), "w");
    copy(page);
    EXPECT_TRUE(page.close());
    return readFile(pageName);
  }
  // What a repeated copy appends to a page.
  static std::string kept(chart::RepeatedTextCopy& frame) {
    // The 5 characters already in the page must survive: a copy that replaced them would shift the
    // text that substr(5) returns.
    std::string page = "head\n";
    frame.copyInto(page);
    return page.substr(5);
  }
  std::string copiedPlainly(const std::string& name) {
    return copied([&](platform::File& page) { chart::copyTextFile(name.c_str(), page); });
  }

  testsupport::TempDir dir;
  int pages = 0;
};

// The length 11 is needed because the literal holds a NUL, at which the constructor without a
// length would stop.
const std::string kOddText = std::string("head\r\r\nx\0y\n", 11) + std::string(300, 'a') + "\r" +
                             std::string(254, 'b') + "\n" + std::string(253, 'c') + "\r\nno end";

TEST_F(TextCopyTest, PiecesOfLongLinesAndLineEnds) {
  std::string name = dir.file("frame.txt");
  writeFile(name, kOddText);
  // The text after the NUL is dropped. A piece holds at most 254 characters: 300 become 254 and
  // 46. A line of exactly 254 fills its piece before its end is seen, so that end yields an empty
  // line, while 253 still fit together with theirs.
  EXPECT_EQ(copiedPlainly(name), "head\n\nx\n" + std::string(254, 'a') + "\n" + std::string(46, 'a') + "\n" +
                                     std::string(254, 'b') + "\n\n" + std::string(253, 'c') + "\nno end\n");
}

TEST_F(TextCopyTest, RepeatedCopiesGiveWhatEachPlainCopyGives) {
  std::string name = dir.file("frame.txt");
  writeFile(name, kOddText);
  std::string plain = copiedPlainly(name);
  chart::RepeatedTextCopy frame(name.c_str());
  EXPECT_EQ(kept(frame), plain);
  // Kept after the first copy: the file is not read again.
  std::remove(name.c_str());
  EXPECT_EQ(kept(frame), plain);
  EXPECT_EQ(kept(frame), plain);
}

TEST_F(TextCopyTest, ALargeFileIsReadForEveryCopy) {
  std::string name = dir.file("large.txt");
  // Lines of 100 characters with their newline stay below the piece length, so the copy must equal
  // the file.
  std::string line(99, 'L');
  std::string text;
  while (text.size() <= chart::RepeatedTextCopy::kMaxKeptText) text += line + "\n";
  writeFile(name, text);
  chart::RepeatedTextCopy frame(name.c_str());
  EXPECT_EQ(kept(frame), text);
  writeFile(name, "changed\n");
  EXPECT_EQ(kept(frame), "changed\n");
}

TEST_F(TextCopyTest, AMissingFileEndsTheRunAtItsFirstCopy) {
  std::string name = dir.file("none.txt");
  // Built outside EXPECT_EXIT: constructing the object for a missing file must not end the run,
  // only copying may.
  chart::RepeatedTextCopy frame(name.c_str());
  EXPECT_EXIT(
      {
        std::string page;
        frame.copyInto(page);
      },
      ::testing::ExitedWithCode(255), "^Unable to open input file .*none.txt. Aborting\nReason: No such file or directory\n$");
}

TEST_F(TextCopyTest, AFileThatCannotBeReadEndsTheRun) {
  // A folder opens for reading, but its reads fail.
  std::string name = dir.path();
  std::string pageName = dir.file("page.html");
  const std::string expected = "^Unable to read " + name + ". Aborting\nReason: Is a directory\n$";
  EXPECT_EXIT(
      {
        platform::File page = platform::File::open(pageName.c_str(), "w");
        chart::copyTextFile(name.c_str(), page);
      },
      ::testing::ExitedWithCode(255), expected);
  chart::RepeatedTextCopy frame(name.c_str());
  EXPECT_EXIT(
      {
        std::string page;
        frame.copyInto(page);
      },
      ::testing::ExitedWithCode(255), expected);
}

}  // namespace
