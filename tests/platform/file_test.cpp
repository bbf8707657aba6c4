/*
 * Exercises platform::File as a stream with its own read and write buffers, along with the free
 * functions for full writes, removal and file status. Small files worked out by hand pin line
 * ends, positions and limits; long random runs then make the same calls on testsupport::LineModel,
 * the reference for text and position. Each test has its own temporary folder, and the longer
 * write tests compare the finished file with a string built up beside it. Failures are checked
 * through results, errno, hadError and close, because a count of zero from a read does not tell an
 * error from the end.
 */
#include "platform/file.h"
#include "platform/line_rule.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/filestatus.h"
#include "support/test_support.h"

namespace {

using testsupport::writeFile;

// One result of readLine together with the file offset after it, so that a single vector
// comparison checks both text and position.
struct Piece {
  std::string text;
  std::int32_t positionAfter;
  bool operator==(const Piece&) const = default;
};

// Lets a failed comparison print the pieces as quoted text and offset.
std::ostream& operator<<(std::ostream& out, const Piece& piece) {
  return out << '"' << piece.text << "\" @" << piece.positionAfter;
}

/// Every piece readLine gives with `limit`, with tell() after each.
std::vector<Piece> readPieces(const std::string& path, int limit) {
  platform::File file = platform::File::open(path.c_str(), "rb");
  EXPECT_TRUE(file);
  std::vector<Piece> pieces;
  // The buffer is larger than the limit and filled with a visible character, so the terminator
  // checked below must have been stored by readLine.
  std::vector<char> buffer(static_cast<std::size_t>(limit) + 8, '#');
  // A count of zero ends the loop, so `limit` has to be at least 2: with 1 there is room for the
  // terminator alone and the count is zero at once.
  while (int count = file.readLine(buffer.data(), limit)) {
    // This holds only for content without zero bytes, since strlen would stop at the first one.
    EXPECT_EQ(static_cast<std::size_t>(count), std::strlen(buffer.data()));
    EXPECT_LT(count, limit);
    pieces.push_back({std::string(buffer.data(), static_cast<std::size_t>(count)), file.tell()});
  }
  EXPECT_EQ(buffer[0], '\0');  // end of file stores an empty text
  return pieces;
}

class FileTest : public ::testing::Test {
 protected:
  // Numbers the files f1.txt, f2.txt and so on, so a test may write several without replacing an
  // earlier one.
  std::string write(const std::string& content) {
    std::string path = dir_.file(testsupport::numbered("f", ++count_) + ".txt");
    writeFile(path, content);
    return path;
  }
  testsupport::TempDir dir_;
  int count_ = 0;
};

TEST_F(FileTest, EveryLineEndGivesOneNewline) {
  std::vector<std::string> texts = {"0 HEAD\n1 CHAR ASCII\n\nlast\n", "0 HEAD\r\n1 CHAR ASCII\r\n\r\nlast\r\n",
                                    "0 HEAD\r1 CHAR ASCII\r\rlast\r", "0 HEAD\r\n1 CHAR ASCII\r\rlast\n"};
  for (const std::string& text : texts) {
    std::vector<std::string> lines;
    for (const Piece& piece : readPieces(write(text), 255)) lines.push_back(piece.text);
    EXPECT_EQ(lines, (std::vector<std::string>{"0 HEAD\n", "1 CHAR ASCII\n", "\n", "last\n"}));
  }
}

TEST_F(FileTest, PositionsAreByteOffsetsOfTheFile) {
  std::string path = write("ab\r\ncd\ref\n\r\ngh");
  // Offsets count the bytes in the file, not those stored: "ab" with CR LF is stored as three
  // characters but moves the position to 4. The lone CR after "cd" counts one byte, which gives 7.
  EXPECT_EQ(readPieces(path, 80),
            (std::vector<Piece>{{"ab\n", 4}, {"cd\n", 7}, {"ef\n", 10}, {"\n", 12}, {"gh", 14}}));

  platform::File file = platform::File::open(path.c_str(), "rb");
  char buffer[80];
  ASSERT_TRUE(file.seek(7, SEEK_SET));
  // Offset 7 lies just after the lone CR, so the line read is "ef" with its LF stored, three
  // characters.
  EXPECT_EQ(file.readLine(buffer, 80), 3);
  EXPECT_STREQ(buffer, "ef\n");
  ASSERT_TRUE(file.seek(4, SEEK_SET));  // back again, past a lone CR
  EXPECT_EQ(file.readLine(buffer, 80), 3);
  EXPECT_STREQ(buffer, "cd\n");
  EXPECT_EQ(file.tell(), 7);
}

TEST_F(FileTest, LastLineWithoutNewline) {
  // No newline is made up for the last line: "two" comes back as three characters, and the missing
  // newline is how a caller can tell.
  EXPECT_EQ(readPieces(write("one\ntwo"), 80), (std::vector<Piece>{{"one\n", 4}, {"two", 7}}));
  EXPECT_EQ(readPieces(write(""), 80), (std::vector<Piece>{}));
}

TEST_F(FileTest, BoundedReadSplitsLongLines) {
  // A line of exactly limit - 1 characters arrives whole, then its line end
  // as an empty piece, whatever the line end is.
  for (const std::string end : {"\n", "\r\n", "\r"}) {
    std::string path = write("abcd" + end + "abcdefghij" + end + "x" + end);
    std::int32_t endSize = static_cast<std::int32_t>(end.size());
    // A limit of 5 leaves room for four characters. With CR LF the offsets run 4, 6, 10, 14, 18,
    // 21: the line end after the first "abcd" forms a piece of its own, while "ij" still has room
    // for its newline. A CR LF pair must not be split into two line ends when the cut falls before
    // it.
    EXPECT_EQ(readPieces(path, 5), (std::vector<Piece>{{"abcd", 4},
                                                        {"\n", 4 + endSize},
                                                        {"abcd", 8 + endSize},
                                                        {"efgh", 12 + endSize},
                                                        {"ij\n", 14 + 2 * endSize},
                                                        {"x\n", 15 + 3 * endSize}}))
        << "line end of " << end.size() << " bytes";
  }
}

TEST_F(FileTest, LimitOfOneStoresOnlyTheEnd) {
  std::string path = write("abc\n");
  platform::File file = platform::File::open(path.c_str(), "rb");
  char buffer[4] = {'#', '#', '#', '#'};
  // A count of zero therefore does not prove the end of the file; here nothing was taken and the
  // position stays at 0.
  EXPECT_EQ(file.readLine(buffer, 1), 0);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(file.tell(), 0);
}

TEST_F(FileTest, SkipLineTakesTheLineEndWithIt) {
  std::string path = write("skip me\r\nnext\rthird\nfourth");
  platform::File file = platform::File::open(path.c_str(), "rb");
  char buffer[80];
  file.skipLine();
  // Seven characters and CR LF make 9; "next" and its lone CR then make 14.
  EXPECT_EQ(file.tell(), 9);
  file.skipLine();
  EXPECT_EQ(file.tell(), 14);
  EXPECT_EQ(file.readLine(buffer, 80), 6);
  EXPECT_STREQ(buffer, "third\n");
  file.skipLine();  // last line without an end
  EXPECT_EQ(file.readLine(buffer, 80), 0);
  file.skipLine();  // at the end: nothing happens
  EXPECT_EQ(file.tell(), 26);
}

TEST_F(FileTest, WriteReadAndClose) {
  std::string path = dir_.file("out.bin");
  platform::File out = platform::File::open(path.c_str(), "wb");
  ASSERT_TRUE(out);
  EXPECT_TRUE(out.write("ab\0c", 4));
  EXPECT_TRUE(out.writeText("text"));
  EXPECT_TRUE(out.print("%03d|%s", 7, "x"));
  // Four bytes, four bytes and the five of "007|x" make 13. The zero byte inside the first piece
  // counts, since that write goes by length and not by terminator.
  EXPECT_EQ(out.tell(), 13);
  EXPECT_FALSE(out.hadError());
  EXPECT_TRUE(out.close());
  EXPECT_FALSE(out.isOpen());
  EXPECT_TRUE(out.close());  // closing twice is harmless
  EXPECT_EQ(testsupport::readFile(path), std::string("ab\0ctext007|x", 13));

  platform::File in = platform::File::open(path.c_str(), "rb");
  char data[8] = {};
  ASSERT_TRUE(in.seek(-5, SEEK_END));
  // Eight bytes are asked for and five are left, so a short count is the normal result near the
  // end.
  EXPECT_EQ(in.read(data, sizeof data), 5u);
  EXPECT_EQ(std::string(data, 5), "007|x");
}

TEST_F(FileTest, MoveHandsTheStreamOver) {
  std::string path = write("line\n");
  platform::File first = platform::File::open(path.c_str(), "r");
  platform::File second = std::move(first);
  // The source must give up the stream, or two objects would both close it.
  EXPECT_FALSE(first.isOpen());
  char buffer[16];
  EXPECT_EQ(second.readLine(buffer, 16), 5);
}

TEST_F(FileTest, WriteErrorIsReportedByClose) {
  platform::File full = platform::File::open("/dev/full", "w");
  if (!full) GTEST_SKIP() << "no /dev/full";
  // The result is left unchecked because so short a text may still sit in the buffer; close has to
  // write it out and so is where the failure must show.
  full.writeText("will not fit");
  EXPECT_FALSE(full.close());
}

TEST_F(FileTest, WriteFullyWritesAllOrTellsWhyNot) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  int error = 0;
  // The return value is the number of bytes written, and the reason for a shortfall comes back
  // through `error`, which stays 0 on success.
  EXPECT_EQ(platform::writeFully(ends[1], "abcdef", 6, error), 6u);
  EXPECT_EQ(error, 0);
  char got[8] = {};
  // `got` starts as zeros and is longer than the six bytes, so it reads as a terminated string
  // below.
  EXPECT_EQ(::read(ends[0], got, sizeof got), 6);
  EXPECT_STREQ(got, "abcdef");
  // The reading end takes no writes.
  EXPECT_EQ(platform::writeFully(ends[0], "x", 1, error), 0u);
  EXPECT_EQ(error, EBADF);
  ::close(ends[0]);
  ::close(ends[1]);
}

TEST_F(FileTest, OpenFailureAndRemove) {
  errno = 0;
  platform::File missing = platform::File::open(dir_.file("none.txt").c_str(), "r");
  EXPECT_FALSE(missing);
  EXPECT_EQ(errno, ENOENT);
  // Removal follows the C convention: -1 for failure, 0 for success.
  EXPECT_EQ(platform::removeFile(dir_.file("none.txt").c_str()), -1);
  std::string path = write("x");
  EXPECT_EQ(platform::removeFile(path.c_str()), 0);
  EXPECT_FALSE(testsupport::fileExists(path));
  EXPECT_STREQ(platform::errorText(ENOENT), std::strerror(ENOENT));
}

TEST_F(FileTest, FileStatusSizeAndTime) {
  std::string path = write("12345");
  std::optional<platform::FileStatus> status = platform::fileStatus(path.c_str());
  ASSERT_TRUE(status);
  EXPECT_EQ(status->size, 5);
  EXPECT_TRUE(status->isRegular);
  EXPECT_FALSE(status->isDirectory);
  EXPECT_GT(status->modifiedNs, 0);

  std::optional<platform::FileStatus> dir = platform::fileStatus(dir_.path().c_str());
  ASSERT_TRUE(dir);
  EXPECT_TRUE(dir->isDirectory);

  errno = 0;
  // A missing file gives an empty optional and leaves the reason in errno, which is cleared first
  // so that an old value cannot satisfy the check.
  EXPECT_FALSE(platform::fileStatus(dir_.file("missing.ged").c_str()));
  EXPECT_EQ(errno, ENOENT);
}

// Runs File and the model side by side through the same random calls; the first step at which text
// or position differs stops the test. The fixed seed repeats the same sequence of calls, so a
// failure can be reproduced.
TEST_F(FileTest, ReadsAgreeWithTheLineRuleOnLargeMixedFiles) {
  std::mt19937 random(7);
  for (int round = 0; round < 6; ++round) {
    std::string text = testsupport::mixedText(random, platform::File::kReadBufferSize,
                                              40000 + static_cast<std::size_t>(round) * 70000);
    std::string path = write(text);
    testsupport::LineModel model(text);
    // Modes "r" and "rb" take turns because line ends must be handled the same way in both.
    platform::File file = platform::File::open(path.c_str(), round % 2 ? "r" : "rb");
    ASSERT_TRUE(file);
    std::vector<char> buffer(1100);
    std::vector<char> data(3 * platform::File::kReadBufferSize);
    // First straight through, so that the buffer's edges fall on the planted CRs.
    for (;;) {
      // The limit is at least 2, so a count of zero here can only mean the end, which is what
      // breaks the loop.
      int limit = 2 + static_cast<int>(random() % 300);
      int count = file.readLine(buffer.data(), limit);
      ASSERT_EQ(std::string(buffer.data(), static_cast<std::size_t>(count)), model.readLine(limit));
      ASSERT_EQ(file.tell(), static_cast<std::int32_t>(model.tell()));
      if (count == 0) break;
    }
    ASSERT_TRUE(file.seek(0, SEEK_SET));
    model.seek(0);
    for (int step = 0; step < 20000; ++step) {
      int action = static_cast<int>(random() % 100);
      if (action < 70) {
        // One draw in ten takes a limit from 0 to 3 to reach the degenerate cases; the others run
        // from 1 to 1000 and stay within the buffer of 1100.
        int limit = random() % 10 == 0 ? static_cast<int>(random() % 4) : 1 + static_cast<int>(random() % 1000);
        int count = file.readLine(buffer.data(), limit);
        std::string expected = model.readLine(limit);
        ASSERT_EQ(std::string(buffer.data(), static_cast<std::size_t>(count)), expected)
            << "round " << round << " step " << step << " limit " << limit;
        // With a limit of 0 there is no room even for the terminator, so it is looked for only
        // when the limit is positive.
        if (limit > 0) {
          ASSERT_EQ(buffer[static_cast<std::size_t>(count)], '\0');
        }
      } else if (action < 80) {
        file.skipLine();
        model.skipLine();
      } else if (action < 88) {
        // One read in three may ask for almost three whole buffers, which a single refill cannot
        // serve.
        std::size_t size = random() % 3 == 0 ? random() % data.size() : random() % 300;
        std::size_t got = file.read(data.data(), size);
        ASSERT_EQ(std::string(data.data(), got), model.read(size)) << "read of " << size;
      } else if (action < 96) {
        // Targets reach up to nine bytes past the end; such a seek must succeed, and the calls
        // that follow must find nothing to read there.
        std::size_t target = random() % (model.size() + 10);
        // Near the last position as often as anywhere: seeks inside the buffer.
        if (random() % 2) target = model.tell() >= 100 ? model.tell() - random() % 100 : 0;
        ASSERT_TRUE(file.seek(static_cast<std::int32_t>(target), SEEK_SET));
        model.seek(target);
      } else if (action < 98) {
        // A seek to before the start must fail and leave the position alone. The model is moved
        // only when three bytes lie behind it, and the tell check at the end of the step catches a
        // file that moved anyway.
        ASSERT_EQ(file.seek(-3, SEEK_CUR), model.tell() >= 3);
        if (model.tell() >= 3) model.seek(model.tell() - 3);
      } else {
        std::size_t back = random() % 200;
        bool sought = file.seek(-static_cast<std::int32_t>(back), SEEK_END);
        // Going back by exactly the file's size lands on 0 and is allowed; one byte more is
        // refused.
        ASSERT_EQ(sought, back <= model.size());
        if (sought) model.seek(model.size() - back);
      }
      ASSERT_EQ(file.tell(), static_cast<std::int32_t>(model.tell())) << "step " << step;
    }
    EXPECT_FALSE(file.hadError());
  }
}

// Lines looked at in the read buffer, mixed with lines read, are the lines
// that follow; the buffer's bytes move to its front when a line crosses its end.
TEST_F(FileTest, LinesInPlaceAreTheLinesThatFollow) {
  std::mt19937 random(21);
  std::string text = testsupport::mixedText(random, platform::File::kReadBufferSize, 4 * platform::File::kReadBufferSize);
  testsupport::LineModel model(text);
  platform::File file = platform::File::open(write(text).c_str(), "r");
  std::size_t inPlace = 0;
  for (;;) {
    platform::LineView line;
    // A room of 1000 characters matches a model limit of 1001, which counts the terminator too.
    // The view leaves the line end out, whatever it was, so a newline is added before comparing
    // with the model.
    while (platform::lineInPlace(file, 1000, true, line)) {
      std::string expected = model.readLine(1001);
      ASSERT_EQ(std::string(line.text, line.length) + "\n", expected);
      ++inPlace;
    }
    // A refused line must leave the position where it was, because readLine then has to deliver
    // that same line or its first piece.
    ASSERT_EQ(file.tell(), static_cast<std::int32_t>(model.tell()));
    char buffer[1001];
    int count = file.readLine(buffer, sizeof buffer);
    ASSERT_EQ(std::string(buffer, static_cast<std::size_t>(count)), model.readLine(sizeof buffer));
    if (count == 0) break;
  }
  // Without this count the test would pass even if each line were refused in place and came
  // through readLine.
  EXPECT_GT(inPlace, 100u);
}

TEST_F(FileTest, ReadAtLeavesThePositionAlone) {
  std::string path = write("0123456789\nabc");
  platform::File file = platform::File::open(path.c_str(), "rb");
  char line[8];
  ASSERT_EQ(file.readLine(line, 4), 3);
  char data[8] = {};
  // Five bytes remain from offset 9 of the 14, although eight are asked for; a start past the end
  // gives 0.
  EXPECT_EQ(file.readAt(9, data, sizeof data), 5u);
  EXPECT_EQ(std::string(data, 5), "9\nabc");
  EXPECT_EQ(file.readAt(20, data, sizeof data), 0u);
  EXPECT_EQ(file.tell(), 3);
  // Reading goes on at offset 3, after "012", so readAt must not disturb bytes already buffered
  // for the next line.
  EXPECT_EQ(file.readLine(line, 8), 7);
  EXPECT_STREQ(line, "3456789");
}

TEST_F(FileTest, AReadErrorIsKeptApartFromTheEnd) {
  platform::File plain = platform::File::open(write("one line\n").c_str(), "r");
  char line[32];
  while (plain.readLine(line, sizeof line) > 0) {
  }
  EXPECT_FALSE(plain.hadError());
  EXPECT_TRUE(plain.close());

  // A directory opens for reading but every read fails.
  platform::File dir = platform::File::open(dir_.path().c_str(), "r");
  ASSERT_TRUE(dir);
  errno = 0;
  // The count is the same 0 as at the end of a file; errno, hadError and the result of close tell
  // the two apart.
  EXPECT_EQ(dir.readLine(line, sizeof line), 0);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_TRUE(dir.hadError());
  EXPECT_FALSE(dir.close());
}

TEST_F(FileTest, BufferedWritesKeepTheirOrderAndPositions) {
  std::string path = dir_.file("written.bin");
  platform::File out = platform::File::open(path.c_str(), "w");
  ASSERT_TRUE(out);
  std::string expected;
  std::mt19937 random(3);
  for (int i = 0; i < 300; ++i) {
    // Small pieces, pieces that overflow the buffer and pieces larger than it.
    std::size_t size = i % 50 == 7 ? platform::File::kWriteBufferSize + random() % 5000 : random() % 3000;
    std::string piece(size, static_cast<char>('a' + i % 26));
    ASSERT_TRUE(out.write(piece.data(), piece.size()));
    expected += piece;
    // The position has to include bytes that are still in the buffer and not yet in the file.
    ASSERT_EQ(out.tell(), static_cast<std::int32_t>(expected.size()));
  }
  ASSERT_TRUE(out.print("%s|%d", std::string(700, 'p').c_str(), 42));  // longer than a line of text
  expected += std::string(700, 'p') + "|42";
  // A write at an offset sees everything written before it.
  ASSERT_TRUE(out.writeAt(5, "XYZ", 3));
  expected.replace(5, 3, "XYZ");
  ASSERT_TRUE(out.writeText("end"));
  expected += "end";
  char byte;
  EXPECT_EQ(out.read(&byte, 1), 0u);  // a file opened to write cannot be read
  EXPECT_TRUE(out.hadError());
  // The refused read marks the file as failed and close repeats that, although the bytes written
  // before it all arrive, as the last check shows.
  EXPECT_FALSE(out.close());
  EXPECT_EQ(testsupport::readFile(path), expected);
}

TEST_F(FileTest, WritesInBlocksHandTheSystemWholeBuffersOnly) {
  constexpr std::size_t kBuffer = platform::File::kWriteBufferSize;
  std::string path = dir_.file("blocks.bin");
  platform::File out = platform::File::open(path.c_str(), "w");
  ASSERT_TRUE(out);
  std::string expected;
  std::mt19937 random(11);
  for (int i = 0; i < 400; ++i) {
    // Lines, pieces that fill the buffer exactly, and pieces of several buffers.
    std::size_t size = i % 40 == 9 ? 3 * kBuffer + random() % 5000 : i % 40 == 21 ? kBuffer : random() % 300;
    std::string piece(size, static_cast<char>('a' + i % 26));
    ASSERT_TRUE(out.writeBlocks(piece.data(), piece.size()));
    expected += piece;
    ASSERT_EQ(out.tell(), static_cast<std::int32_t>(expected.size()));
    // The size is asked of the file system, so it shows what has really left the buffer after each
    // call.
    auto written = platform::fileStatus(path.c_str());
    ASSERT_TRUE(written);
    auto onDisk = static_cast<std::size_t>(written->size);
    // Both conditions matter: the file grows by whole buffers, and no more than one buffer's worth
    // may wait. A full buffer may stay until the next call, hence the bound includes kBuffer
    // itself.
    ASSERT_EQ(onDisk % kBuffer, 0u) << "piece " << i;
    ASSERT_LE(expected.size() - onDisk, kBuffer) << "piece " << i;
  }
  // Plain writes go on after them in order.
  ASSERT_TRUE(out.write("tail", 4));
  expected += "tail";
  ASSERT_TRUE(out.close());
  EXPECT_TRUE(testsupport::readFile(path) == expected);

  // A file that cannot take them reports the failed write.
  platform::File full = platform::File::open("/dev/full", "w");
  if (!full) GTEST_SKIP() << "no /dev/full";
  // More than two buffers cannot all be held back, so the failure has to show in this call and not
  // first at close.
  std::string large(2 * kBuffer + 10, 'x');
  EXPECT_FALSE(full.writeBlocks(large.data(), large.size()));
  EXPECT_TRUE(full.hadError());
  EXPECT_FALSE(full.close());
}

TEST_F(FileTest, UnwrittenBytesReachTheFileWhenTheProgramEnds) {
  std::string kept = dir_.file("kept.txt");
  std::string moved = dir_.file("moved.txt");
  // The block runs in a child process, and the parent reads the files once it has ended. std::exit
  // does not destroy local objects, so `fourth` depends on the flush at exit just as `first` does.
  // Its bytes pass through a move construction and a move assignment, and the flush must still
  // find them under their last owner.
  EXPECT_EXIT(
      {
        // Never destroyed: only the flush at exit writes it.
        auto* first = new platform::File(platform::File::open(kept.c_str(), "w"));
        first->writeText("written before exit\n");
        platform::File second = platform::File::open(moved.c_str(), "wb");
        second.writeText("moved twice\n");
        platform::File third = std::move(second);
        platform::File fourth;
        fourth = std::move(third);
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "");
  // Both files are checked because they cover different owners: one object that stayed in place
  // and one whose stream changed hands twice.
  EXPECT_EQ(testsupport::readFile(kept), "written before exit\n");
  EXPECT_EQ(testsupport::readFile(moved), "moved twice\n");
}

TEST_F(FileTest, APipeCannotSeekOrTell) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(::write(ends[1], "a\nb\n", 4), 4);
  ::close(ends[1]);
  // Opening by this path gives the File a descriptor of its own. `ends[0]` must stay open until
  // then, since a pipe and its unread bytes vanish with its last descriptor.
  std::string path = testsupport::numbered("/proc/self/fd/", ends[0]);
  platform::File file = platform::File::open(path.c_str(), "r");
  ::close(ends[0]);
  if (!file) GTEST_SKIP() << "no " << path;
  char line[8];
  EXPECT_EQ(file.readLine(line, sizeof line), 2);
  EXPECT_EQ(file.tell(), -1);
  EXPECT_FALSE(file.seek(0, SEEK_SET));
  // The failed seek may not throw away buffered bytes: a pipe cannot deliver them again, and the
  // second line would be lost.
  EXPECT_EQ(file.readLine(line, sizeof line), 2);
  EXPECT_STREQ(line, "b\n");
}

TEST_F(FileTest, OnlyModesToReadOrToWriteOpen) {
  std::string path = write("text");
  // The mode has to be checked before the file is opened, since "wb+" would empty it; the
  // comparison after the loop shows the text untouched.
  for (const char* mode : {"rb+", "wb+", "a", "ab", "r+", ""}) {
    errno = 0;
    EXPECT_FALSE(platform::File::open(path.c_str(), mode)) << mode;
    EXPECT_EQ(errno, EINVAL) << mode;
  }
  EXPECT_EQ(testsupport::readFile(path), "text");
}

TEST_F(FileTest, AFileOpenedToReadRefusesWrites) {
  platform::File file = platform::File::open(write("text").c_str(), "r");
  EXPECT_FALSE(file.write("x", 1));
  EXPECT_TRUE(file.hadError());
  EXPECT_FALSE(file.close());
  // The name is the one `write` gives to the first file of a test. The refused write must leave
  // the content as it was.
  EXPECT_EQ(testsupport::readFile(dir_.file("f1.txt")), "text");
}

}  // namespace
