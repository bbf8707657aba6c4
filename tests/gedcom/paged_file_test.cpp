/*
 * Checks a file reader that works either through a cache of pages or through a memory mapping. The
 * tests write a file with known content, open it through openAs, where a page count of 0 selects
 * the mapping, and loop over several counts so that both modes face the same checks. Expected
 * results come from a second reader, from the generated text itself or from a line model stepped
 * in parallel. Random generators have fixed seeds, so a failing round or step comes back on the
 * next run.
 */
#include "gedcom/paged_file.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using gedcom::PagedFile;

// Numbered lines of varying length, mixing all three line ends, over several pages.
std::string manyLines(std::vector<std::size_t>& starts, std::vector<std::string>& texts) {
  std::string content;
  const char* ends[] = {"\n", "\r\n", "\r"};
  std::mt19937 random(7);
  // Each line begins with '1', so a lone CR is never followed by an LF from the next line and
  // stays a line end of its own.
  for (int i = 0; content.size() < 5 * PagedFile::kPageSize; ++i) {
    std::string text = "1 NOTE " + std::to_string(i) + std::string(random() % 120, 'a' + i % 26);
    // Taken before the line is appended, so starts[i] is the offset of the first byte of texts[i];
    // the text is kept without its line end.
    starts.push_back(content.size());
    texts.push_back(text);
    content += text + ends[random() % 3];
  }
  return content;
}

// Opens `path` with a cache of `pages` pages, or mapped when `pages` is 0.
::testing::AssertionResult openAs(PagedFile& paged, const std::string& path, std::size_t pages) {
  bool opened = pages == 0 ? paged.openMapped(path.c_str(), 4) : paged.open(path.c_str(), "r", pages);
  if (!opened) return ::testing::AssertionFailure() << "cannot open " << path;
  // openMapped can succeed without mapping, as it does for an empty file. Without this check a run
  // meant for the mapping could pass while using the page cache.
  if (paged.isMapped() != (pages == 0)) return ::testing::AssertionFailure() << "mapped: " << paged.isMapped();
  return ::testing::AssertionSuccess();
}

class PagedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    content_ = manyLines(starts_, texts_);
    path_ = dir_.file("big.ged");
    testsupport::writeFile(path_, content_);
  }

  testsupport::TempDir dir_;
  std::string path_;
  std::string content_;
  std::vector<std::size_t> starts_;
  std::vector<std::string> texts_;
};

TEST_F(PagedFileTest, ReadsLinesLikePlatformFileAcrossPages) {
  for (std::size_t pages : {1, 2, 64, 0}) {
    SCOPED_TRACE(pages);
    platform::File file = platform::File::open(path_.c_str(), "r");
    PagedFile paged;
    ASSERT_TRUE(openAs(paged, path_, pages));
    EXPECT_EQ(paged.size(), static_cast<std::int64_t>(content_.size()));
    char a[300], b[300];
    for (;;) {
      // Compared before each read, including the one that returns 0, so a wrong position left by
      // the previous line or piece shows up at once.
      ASSERT_EQ(paged.tell(), file.tell());
      int n = file.readLine(a, 100);  // short limit: lines come in pieces too
      ASSERT_EQ(paged.readLine(b, 100), n);
      if (n == 0) break;
      ASSERT_STREQ(a, b);
    }
  }
}

TEST_F(PagedFileTest, RandomSeeksAndReadsWithEviction) {
  for (std::size_t pages : {2, 0}) {
    SCOPED_TRACE(pages);
    PagedFile paged;
    ASSERT_TRUE(openAs(paged, path_, pages));
    std::mt19937 random(11);
    char line[300];
    for (int round = 0; round < 2000; ++round) {
      std::size_t i = random() % starts_.size();
      ASSERT_TRUE(paged.seek(static_cast<std::int32_t>(starts_[i])));
      paged.readLine(line, sizeof line);
      // Whichever of LF, CR LF or CR ended the line in the file, readLine delivers a single LF.
      ASSERT_EQ(std::string(line), texts_[i] + "\n");

      std::size_t at = random() % content_.size();
      // The clamp keeps the read inside the file: at size - 10, a draw of 150 becomes 10. A draw
      // of 0 is kept, and an empty read must succeed too.
      std::size_t count = std::min<std::size_t>(random() % 200, content_.size() - at);
      std::string bytes(count, '\0');
      ASSERT_TRUE(paged.readAt(static_cast<std::int64_t>(at), bytes.data(), count));
      ASSERT_EQ(bytes, content_.substr(at, count));
    }
  }
}

TEST_F(PagedFileTest, ReadsPastTheEndFail) {
  for (std::size_t pages : {8, 0}) {
    SCOPED_TRACE(pages);
    PagedFile paged;
    ASSERT_TRUE(openAs(paged, path_, pages));
    char bytes[32];
    auto size = static_cast<std::int64_t>(content_.size());
    // The last 32 bytes end exactly at the file size and can be read; starting one byte later
    // would need byte size + 1, so the whole read fails.
    EXPECT_TRUE(paged.readAt(size - 32, bytes, 32));
    EXPECT_FALSE(paged.readAt(size - 31, bytes, 32));
    EXPECT_FALSE(paged.readAt(size, bytes, 1));
    EXPECT_FALSE(paged.readAt(-1, bytes, 1));
    EXPECT_FALSE(paged.seek(-1));
    // The end itself is a valid position, unlike -1: the seek succeeds and the window there is
    // empty.
    ASSERT_TRUE(paged.seek(static_cast<std::int32_t>(size)));
    const char* data = nullptr;
    bool atEnd = false;
    EXPECT_EQ(paged.window(data, atEnd), 0u);
    EXPECT_TRUE(atEnd);
    EXPECT_EQ(paged.tell(), size);
    paged.releasePages();
    EXPECT_TRUE(paged.readAt(size - 32, bytes, 32));
    EXPECT_EQ(std::string(bytes, 32), content_.substr(content_.size() - 32));
    EXPECT_EQ(paged.view(size - 32, 33), nullptr);
  }
}

TEST(PagedFile, ReadsAgreeWithTheLineRuleAcrossPageEdges) {
  testsupport::TempDir dir;
  std::mt19937 random(5);
  std::string text = testsupport::mixedText(random, PagedFile::kPageSize, 6 * PagedFile::kPageSize);
  std::string path = dir.file("mixed.ged");
  testsupport::writeFile(path, text);
  // The generator runs on from one page count to the next, so each count gets its own sequence of
  // actions.
  for (std::size_t pages : {1, 3, 16, 0}) {
    SCOPED_TRACE(pages);
    testsupport::LineModel model(text);
    PagedFile paged;
    ASSERT_TRUE(openAs(paged, path, pages));
    std::vector<char> buffer(800);
    for (int step = 0; step < 30000; ++step) {
      int action = static_cast<int>(random() % 100);
      if (action < 75) {
        // One limit in ten is 0 to 3, where little or no text fits; the others run from 2 to 701,
        // within the buffer of 800.
        int limit = random() % 10 == 0 ? static_cast<int>(random() % 4) : 2 + static_cast<int>(random() % 700);
        int count = paged.readLine(buffer.data(), limit);
        ASSERT_EQ(std::string(buffer.data(), static_cast<std::size_t>(count)), model.readLine(limit))
            << "step " << step << " limit " << limit;
      } else if (action < 90) {
        paged.skipLine();
        model.skipLine();
      } else if (action < 97) {
        // Often just before a page edge, where a CR waits for its LF.
        std::size_t target =
            random() % 2 ? random() % (model.size() + 5) : (1 + random() % 6) * PagedFile::kPageSize - 1 - random() % 3;
        // Targets may lie up to 4 bytes past the end of the text, and the seek must still succeed.
        // The other half fall on the last three bytes before a page edge, for example P - 3 to P -
        // 1 for a page of P bytes.
        ASSERT_TRUE(paged.seek(static_cast<std::int32_t>(target)));
        model.seek(target);
      } else if (action < 99) {
        // Reads elsewhere load and evict pages under the text cursor.
        char bytes[16];
        // The result is ignored because a start within the last 15 bytes makes the read run past
        // the end; only its effect on the loaded pages matters here.
        paged.readAt(static_cast<std::int64_t>(random() % model.size()), bytes, sizeof bytes);
      } else {
        // Pages given back under the text cursor are fetched again.
        paged.releasePages();
      }
      // Checked after every action, so a readAt or releasePages that moves the text cursor is
      // caught too.
      ASSERT_EQ(paged.tell(), static_cast<std::int32_t>(model.tell())) << "step " << step;
    }
  }
}

// A mapped file lets go of its pages after kMappedPagesKept were touched;
// what is read stays what the file holds.
TEST(PagedFile, AMappedFileReadsTheSameAfterLettingGoOfItsPages) {
  testsupport::TempDir dir;
  std::mt19937 random(3);
  // Forty pages more than the mapping keeps, so that scattered views can touch enough pages to
  // make it let go.
  std::string text((PagedFile::kMappedPagesKept + 40) * PagedFile::kPageSize, '\0');
  for (char& c : text) c = static_cast<char>('a' + random() % 26);
  std::string path = dir.file("large.ged");
  testsupport::writeFile(path, text);
  PagedFile paged;
  ASSERT_TRUE(openAs(paged, path, 0));
  for (int round = 0; round < 4000; ++round) {
    std::size_t at = random() % (text.size() - 100);
    const unsigned char* bytes = paged.view(static_cast<std::int64_t>(at), 100);
    ASSERT_NE(bytes, nullptr);
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(bytes), 100), text.substr(at, 100)) << round;
  }
}

// The same object goes through two failed opens before one that succeeds, so a failed open must
// leave it usable.
TEST(PagedFile, MissingAndEmptyFiles) {
  testsupport::TempDir dir;
  PagedFile paged;
  EXPECT_FALSE(paged.open(dir.file("missing").c_str(), "rb", 4));
  EXPECT_FALSE(paged.openMapped(dir.file("missing").c_str(), 4));
  testsupport::writeFile(dir.file("empty"), "");
  // An empty file cannot be mapped: it is read in pages, and holds nothing.
  ASSERT_TRUE(paged.openMapped(dir.file("empty").c_str(), 4));
  EXPECT_FALSE(paged.isMapped());
  char byte;
  EXPECT_FALSE(paged.readAt(0, &byte, 1));
  const char* data = nullptr;
  bool atEnd = false;
  EXPECT_EQ(paged.window(data, atEnd), 0u);
  EXPECT_EQ(paged.readLine(&byte, 1), 0);
}

}  // namespace
