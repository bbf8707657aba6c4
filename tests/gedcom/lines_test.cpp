/*
 * Covers reading GEDCOM text, from the parts of one line to whole files. The functions that take a
 * line apart are held to tables of worked cases, and the tag codes also to a search of the tag
 * table. Reading is checked by comparison: one text goes through two readers, or through a fast
 * scanner and a plain loop over gedReadLine, and both must give the same text, positions and ends.
 * A read that returns false may have met a trailer and not the end of the file, so some loops read
 * on past it. Random texts use fixed seeds, so a failure repeats.
 */
#include "gedcom/lines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "gedcom/index.h"
#include "gedcom/paged_file.h"
#include "gedcom/record_lines.h"
#include "support/test_support.h"

namespace {

using gedcom::gedLevel;
using gedcom::gedTagCode;
using gedcom::gedValue;

// A level 0 line counts only with two '@' in it, which is why "0 HEAD" gives -1 and "0 NOTE a @ b
// @ c" gives 0. Numbers too large stop at 32767. The row with \0 ends there for the function, so
// it reads as "1 ".
TEST(GedLevel, Table) {
  struct Case {
    const char* line;
    int level;
    const char* rest;  // cursor after advance (nullptr: left alone)
  } cases[] = {
      {"  2 DATE 1 JAN 1900", 2, "DATE 1 JAN 1900"},
      {"1 NAME John /Smith/", 1, "NAME John /Smith/"},
      {"\t3\t PLAC x", 3, "PLAC x"},
      {"0 @S1@ SUBM", 0, "@S1@ SUBM"},
      {"0 @I1@", 0, "@I1@"},
      {"0  \t@I1@ INDI", 0, "@I1@ INDI"},
      {"0 @@", 0, "@@"},
      {"0 @x", -1, nullptr},
      {"0 x@", -1, nullptr},
      {"0 ", -1, nullptr},
      {"00 @I1@ INDI", 0, "@I1@ INDI"},
      {"0 HEAD", -1, nullptr},
      {"0 TRLR", -1, nullptr},
      {"0 @I1 INDI", -1, nullptr},
      {"0 NOTE a @ b @ c", 0, "NOTE a @ b @ c"},
      {"12 X", 12, "X"},
      {"1", 1, ""},
      {"1 ", 1, ""},
      {"9 \t X", 9, "X"},
      {"1 \0 X", 1, ""},
      {"99999999 X", 32767, "X"},
      {"NAME John", -1, nullptr},
      {"@I1@ 0 INDI", -1, nullptr},
      {"", -1, nullptr},
      {"   ", -1, nullptr},
      {"-1 X", -1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const char* cursor = c.line;
    EXPECT_EQ(gedLevel(cursor, false), c.level);
    // Without the advance flag the cursor must not move; the second call relies on it to start
    // from the same place.
    EXPECT_EQ(cursor, c.line);
    EXPECT_EQ(gedLevel(cursor, true), c.level);
    if (c.rest) {
      EXPECT_STREQ(cursor, c.rest);
    } else {
      EXPECT_EQ(cursor, c.line);
    }
  }
}

// The level, the tag and the blanks around them are skipped, while blanks at the end stay. A word
// that starts with '@' or '_' is not skipped as a tag, so "1 _UID abc" gives "_UID abc".
TEST(GedValue, Table) {
  struct Case {
    const char* line;
    const char* value;
  } cases[] = {
      {"1 NAME John /Smith/", "John /Smith/"},
      {"0 @I1@ INDI", "@I1@ INDI"},
      {"2 DATE  1 JAN 1900  ", "1 JAN 1900  "},
      {"  1   SEX   F", "F"},
      {"1 SEX", ""},
      {"1 BIRT", ""},
      {"1 _UID abc", "_UID abc"},
      {"1 FAMS @F2@", "@F2@"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_STREQ(gedValue(c.line), c.value);
    std::string copy = c.line;
    char* writable = copy.data();
    // The overload for writable text must return a pointer into the caller's own buffer, at the
    // same offset as the const one.
    EXPECT_EQ(gedValue(writable) - writable, gedValue(c.line) - c.line);
  }
}

// A tag may be cut short, and the first entry it begins wins: "CH" gives 9 for CHIL, not 16 for
// CHR. A blank or '_' ends the tag, but a further letter makes it unknown, and case matters.
TEST(GedTagCode, Table) {
  std::string longTag = "NAME" + std::string(300, 'X');
  struct Case {
    std::string tag;
    int code;
  } cases[] = {
      {"NAME", 0},  {"SEX", 1},   {"BIRT", 2},  {"DATE", 3},  {"PLAC", 4},  {"DEAT", 5},
      {"MARR", 6},  {"HUSB", 7},  {"WIFE", 8},  {"CHIL", 9},  {"FAMC", 10}, {"FAMS", 11},
      {"BURI", 15}, {"CHR", 16},  {"BAPL", -1}, {"ENDL", -1}, {"TEMP", -1}, {"REFN", -1},
      {"NAM", 0},   {"CH", 9},    {"FAM", 10},  {"S", 1},     {"AME", -1},  {"E", -1},
      {"NOTE", -1}, {"_UID", -1}, {"", -1},     {"name", -1}, {"Sex", -1},  {"NAME John", 0},
      {"NAME_X", 0}, {"SEX\tM", 1}, {"CHRX", -1}, {longTag, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(gedTagCode(c.tag.c_str()), c.code);
  }
}

TEST(GedTagCode, EveryShortTagAgreesWithASearchOfTheTable) {
  // The tag table as text: a tag's code is the code of the entry at whose
  // start the tag first occurs in it.
  const std::string table =
      "NAME SEX BIRT DATE PLAC DEAT MARR HUSB WIFE CHIL FAMC FAMS BAPL ENDL TEMP REFN BURI CHR";
  // Start offsets in the table with their codes. BAPL, ENDL, TEMP and REFN are left out because
  // they have no code.
  const std::map<std::size_t, int> entries = {{0, 0},   {5, 1},   {9, 2},   {14, 3},  {19, 4},
                                              {24, 5},  {29, 6},  {34, 7},  {39, 8},  {44, 9},
                                              {49, 10}, {54, 11}, {79, 15}, {84, 16}};
  auto expected = [&](const std::string& tag) {
    // A first hit inside another entry gives -1: "M" is found at offset 2, in NAME, although MARR
    // begins with it. A tag not found gives npos, which is no key of the map either.
    auto entry = entries.find(table.find(tag));
    return entry == entries.end() ? -1 : entry->second;
  };
  // Every letter of the table, a letter and a digit it lacks, lower case.
  const std::string alphabet = "ABCDEFHILMNPRSTUWXZ1a";
  std::vector<std::string> tags = {""};
  // The list grows while it is walked, by index because push_back may move its elements. Every
  // string of up to four characters of the alphabet is made once, and those of four are not
  // extended.
  for (std::size_t first = 0; first < tags.size(); ++first) {
    if (tags[first].size() == 4) continue;
    for (char c : alphabet) tags.push_back(tags[first] + c);
  }
  int coded = 0;
  for (const std::string& tag : tags) {
    // find("") returns 0, which would give the code of NAME, whereas gedTagCode gives -1 for an
    // empty tag.
    if (tag.empty()) continue;
    int code = expected(tag);
    coded += code >= 0;
    ASSERT_EQ(gedTagCode((tag + " value").c_str()), code) << tag;
    // One letter more must undo the match, also after four letters, where a look at only the first
    // four would still find the tag.
    ASSERT_EQ(gedTagCode((tag + "Z").c_str()), tag.size() < 4 ? expected(tag + "Z") : -1) << tag;
  }
  // Guards against a comparison that passes because nearly everything is -1.
  EXPECT_GT(coded, 40);
}

// One delivered line with the file position where it starts, so that a reader that loses its place
// fails even when the text is right.
struct ReadLine {
  std::string text;
  std::int32_t position;
  bool operator==(const ReadLine&) const = default;
};

// Used by GoogleTest to print the lines when a comparison fails.
std::ostream& operator<<(std::ostream& out, const ReadLine& line) {
  return out << '"' << line.text << "\"@" << line.position;
}

// Every line gedReadLine delivers (until it returns false), through both readers.
template <class Reader>
std::vector<ReadLine> readAll(Reader& file, int limit) {
  std::vector<ReadLine> lines;
  std::vector<char> buffer(static_cast<std::size_t>(limit));
  for (;;) {
    // Taken before the read, which moves the file on to the next line.
    std::int32_t position = file.tell();
    if (!gedcom::gedReadLine(file, buffer.data(), limit)) break;
    // The text is copied up to its first NUL.
    lines.push_back({buffer.data(), position});
  }
  return lines;
}

class LineReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { gedcom::resetModuleState(); }

  // Lines of `content` as read through platform::File; checks that the paged
  // reader delivers exactly the same.
  std::vector<ReadLine> linesOf(const std::string& content, int limit) {
    std::string path = dir_.file("lines.ged");
    testsupport::writeFile(path, content);
    platform::File file = platform::File::open(path.c_str(), "r");
    std::vector<ReadLine> viaFile = readAll(file, limit);
    gedcom::PagedFile paged;
    // An EXPECT and not an ASSERT, because the ASSERT macros need a function that returns void.
    EXPECT_TRUE(paged.open(path.c_str(), "r", 4));
    std::vector<ReadLine> viaPaged = readAll(paged, limit);
    EXPECT_EQ(viaFile, viaPaged);
    return viaFile;
  }

  testsupport::TempDir dir_;
};

// A line with a line end is the trailer only when it is exactly "0 TRLR"; a blank before or after
// makes it an ordinary line. A last line without a line end is taken as the trailer as soon as it
// holds both "TRLR" and "0 ", so "TRLR 0 " ends the reading but "TRLR 0 \n" is delivered.
TEST_F(LineReaderTest, TrailerEndsReading) {
  using Lines = std::vector<ReadLine>;
  struct Case {
    std::string content;
    Lines lines;
  } cases[] = {
      {"0 TRLR\n", {}},
      {"0 TRLR", {}},
      {"0 TRLR\r\n", {}},
      {"0 TRLR\r", {}},
      {"0 TRLRX", {}},
      {"0 TRLR\rX\n", {}},
      {"TRLR 0 ", {}},
      {"TRLR 0 \n", {{"TRLR 0 ", 0}}},
      {" 0 TRLR\n", {{" 0 TRLR", 0}}},
      {"0 TRLR \n", {{"0 TRLR ", 0}}},
      {"0 TRLRX\n", {{"0 TRLRX", 0}}},
      {"1 X\n0 TRLR\n1 after\n", {{"1 X", 0}}},
      {"1 X\r\n0 TRLR\r\n1 after\r\n", {{"1 X", 0}}},
      {"1 X\n\n1 Y", {{"1 X", 0}, {"", 4}, {"1 Y", 5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.content));
    EXPECT_EQ(linesOf(c.content, gedcom::kBuildLineLimit), c.lines);
  }
}

// The word search against a plain search of the text, at every place and length.
TEST(TrailerText, MatchesAPlainSearch) {
  const char* texts[] = {"0 TRLR", "TRLR0 ", "0 TRL", "RLR0 T", "1 BIRT", "0 TRLRTRLR", "TRLR", "0 ",
                         "x0 TRLR", "TTRLR0 ", "0 TRLX", "", "0", "TRL", "0 0 TRLR"};
  for (const char* text : texts) {
    std::string whole(text);
    for (std::size_t length = 0; length <= whole.size(); ++length) {
      std::string part = whole.substr(0, length);
      SCOPED_TRACE(testing::PrintToString(part));
      // Both words must lie within the given length, in either order: "0 TRLR" fails at length 5
      // and passes at 6.
      bool expected = part.find("TRLR") != std::string::npos && part.find("0 ") != std::string::npos;
      EXPECT_EQ(gedcom::hasTrailerText(part.data(), part.size()), expected);
    }
  }
}

TEST_F(LineReaderTest, OverLongLinesAreCutAndTheirTailSkipped) {
  for (int limit : {gedcom::kBuildLineLimit, gedcom::kRecordLineLimit}) {
    for (int length : {limit - 2, limit - 1, limit, limit + 1, 300, 1000}) {
      for (std::string end : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(testing::Message() << "limit " << limit << " length " << length << " end "
                                        << testing::PrintToString(end));
        // "1 NOTE " has 7 characters, so the line comes out exactly `length` long.
        std::string longLine = "1 NOTE " + std::string(static_cast<std::size_t>(length - 7), 'x');
        std::string content = longLine + end + "2 NEXT line" + end + "1 LAST";
        // The limit counts the terminating NUL, so a limit of 256 keeps 255 characters.
        auto kept = static_cast<std::size_t>(std::min(length, limit - 1));
        // Positions count the whole line, not the part kept. For length 300 and "\r\n" the next
        // line starts at 302 and the last, after the 11 characters of "2 NEXT line", at 315.
        auto next = static_cast<std::int32_t>(longLine.size() + end.size());
        auto last = static_cast<std::int32_t>(next + 11 + end.size());
        std::vector<ReadLine> expected = {
            {longLine.substr(0, kept), 0}, {"2 NEXT line", next}, {"1 LAST", last}};
        EXPECT_EQ(linesOf(content, limit), expected);
      }
    }
  }
}

TEST_F(LineReaderTest, LineEndsGiveTheSameLines) {
  std::vector<std::string> lines = {"0 HEAD", "", "1 NAME A /B/", "", "", "2 DATE 1900"};
  std::vector<std::vector<ReadLine>> results;
  for (std::string end : {"\n", "\r\n", "\r"}) {
    std::string content;
    for (const auto& line : lines) content += line + end;
    std::vector<ReadLine> read = linesOf(content, gedcom::kRecordLineLimit);
    // The loop below indexes `read` by the line number, so a wrong count has to stop the test
    // here.
    ASSERT_EQ(read.size(), lines.size());
    std::int32_t position = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(read[i].text, lines[i]);
      EXPECT_EQ(read[i].position, position);
      // An empty line still takes up its line end, one byte or two, so runs of empty lines show
      // whether "\r\n" is counted once.
      position += static_cast<std::int32_t>(lines[i].size() + end.size());
    }
  }
}

// Record headers and everything that resembles one or the trailer, over
// several read buffers, with every line end.
std::string recordLikeText(std::mt19937& random, std::size_t size) {
  // Explicit lengths keep the NUL bytes in two of the lines. Others push a header, or the text
  // after it, far along the line, where a reader may have to cut it.
  const std::vector<std::string> lines = {
      "0 @I1@ INDI", "  0 @F2@ FAM", "\t0 @X@", "00 @I3@ INDI", "0 @I4", "0 NOTE plain", "1 @I5@ INDI",
      "0 TRLR", "0 TRLRX", " 0 TRLR", "TRLR0 ", "1 TRLR", "", "0", "1", "2 DATE 1 JAN 1900",
      std::string("0 @I6@\0INDI", 12), std::string("\0 0 @I7@ INDI", 14), std::string(253, ' ') + "0 @I8@ X",
      "0 @I9@ " + std::string(300, 'n'), "1 NOTE " + std::string(400, 'm'), "10 @I10@ INDI", "0x @I11@"};
  const std::string ends[] = {"\n", "\r", "\r\n"};
  std::string text;
  while (text.size() < size) {
    // The trailer rarely, so that most of the text is read.
    std::size_t pick = random() % lines.size();
    // A trailer line is kept about once in 50 picks; the loop then simply picks again.
    if (lines[pick].find("TRLR") != std::string::npos && random() % 50 != 0) continue;
    text += lines[pick] + ends[random() % 3];
  }
  return text;
}

// Every call until the end of the file, past trailers too: the header and
// its position, or "false".
template <class Next>
std::vector<std::pair<std::string, std::int32_t>> everyCall(Next next, platform::File& file, std::int32_t size) {
  std::vector<std::pair<std::string, std::int32_t>> calls;
  char line[gedcom::kBuildLineLimit];
  for (;;) {
    std::optional<std::int32_t> found = next(line);
    calls.emplace_back(found ? std::string(line) : "false", found ? *found : -1);
    // A trailer also gives false, so only false at the end of the file stops the loop. It
    // therefore needs a `next` that leaves `file` exactly where reading has stopped, after a
    // failed call too.
    if (!found && file.tell() == size) return calls;
  }
}

// The headers as reading every line with gedReadLine finds them.
std::optional<std::int32_t> nextHeaderLineByLine(platform::File& file, char* line) {
  for (;;) {
    std::int32_t position = file.tell();
    if (!gedcom::gedReadLine(file, line, gedcom::kBuildLineLimit)) return std::nullopt;
    const char* cursor = line;
    // Level 0 already implies two '@', so no further test for a header is needed.
    if (gedcom::gedLevel(cursor, false) == 0) return position;
  }
}

TEST_F(LineReaderTest, RecordLineScannerGivesWhatReadingEveryLineGives) {
  std::mt19937 random(29);
  const std::string ends[] = {"", "\n", "\r", "0 TRLR", "x0 TRLR", "0 @I1@ INDI\r"};
  std::size_t calls = 0;
  for (int round = 0; round < 24; ++round) {
    std::string text = recordLikeText(random, (1 + round % 3) * platform::File::kReadBufferSize);
    // Lines longer than a buffer, with line ends next to buffer edges; their
    // tails would hold headers if they were taken for lines.
    for (int n = 0; n < 6; ++n) {
      // The search starts at a random place and the insertion comes just after a line end, so the
      // long text begins a line of its own.
      std::size_t at = text.find('\n', random() % text.size());
      if (at == std::string::npos) continue;
      std::string filler;
      for (std::size_t length = 400 + random() % 1500; filler.size() < length;) filler += " 0 @T1@ INDI";
      // Odd n gives a long header and even n a long note. The '\r' makes some of them end in
      // "\r\n".
      std::string longLine = (n % 2 ? "0 @L" + std::to_string(n) + "@ INDI" : "1 NOTE") + filler + (n % 3 ? "\r" : "");
      text.insert(at + 1, longLine + "\n");
    }
    // The texts end in turn with nothing more, a line end, a trailer or something like one, or a
    // header ended by '\r'.
    text += ends[round % 6];
    std::string path = dir_.file("scan" + std::to_string(round) + ".ged");
    testsupport::writeFile(path, text);
    auto size = static_cast<std::int32_t>(text.size());
    platform::File plain = platform::File::open(path.c_str(), "r");
    auto expected = everyCall([&plain](char* line) { return nextHeaderLineByLine(plain, line); }, plain, size);
    // The small buffers put line ends, headers and cuts across buffer edges at many places; the
    // result must not depend on the size.
    for (std::size_t bufferSize : {std::size_t{100}, std::size_t{512}, std::size_t{777}, std::size_t{4096},
                                   gedcom::RecordLineScanner::kReadBufferSize}) {
      platform::File file = platform::File::open(path.c_str(), "r", bufferSize);
      gedcom::RecordLineScanner scanner(file);
      auto found = everyCall([&scanner](char* line) { return scanner.next(line); }, file, size);
      ASSERT_EQ(found, expected) << "round " << round << ", buffer of " << bufferSize;
    }
    calls += expected.size();
  }
  // Shows that the texts really held thousands of headers and trailers to compare.
  EXPECT_GT(calls, 5000u);
}

TEST_F(LineReaderTest, RecordLineScannerFindsRecordHeaders) {
  // HEAD and the plain NOTE have level 0 but no '@', so they are passed over. @I2@ stands after
  // the trailer and must not be reached.
  std::string content =
      "0 HEAD\n1 SOUR X\n0 @I1@ INDI\n1 NAME A\n0 NOTE plain\n  0 @F1@ FAM\n0 TRLR\n0 @I2@ INDI\n";
  std::string path = dir_.file("records.ged");
  testsupport::writeFile(path, content);
  platform::File file = platform::File::open(path.c_str(), "r");
  gedcom::RecordLineScanner scanner(file);
  char buffer[gedcom::kBuildLineLimit];
  EXPECT_EQ(scanner.next(buffer), static_cast<std::int32_t>(content.find("0 @I1@")));
  EXPECT_STREQ(buffer, "0 @I1@ INDI");
  // The position is that of the line, with its leading blanks, and not that of the digit.
  EXPECT_EQ(scanner.next(buffer), static_cast<std::int32_t>(content.find("  0 @F1@")));
  EXPECT_STREQ(buffer, "  0 @F1@ FAM");
  EXPECT_FALSE(scanner.next(buffer));
}

}  // namespace

namespace {

// Lines read in place by the decoders against lines copied by gedReadLine,
// on text with every line end, NUL bytes, over-long lines, trailers and
// line ends on page edges, with few pages kept.
TEST(RecordLines, GiveWhatGedReadLineGives) {
  gedcom::resetModuleState();
  testsupport::TempDir dir;
  std::mt19937 random(41);
  const std::size_t page = gedcom::PagedFile::kPageSize;
  std::string text = testsupport::mixedText(random, page, 3 * page);
  const std::string inserts[] = {"\n0 TRLR\r\n", "\r0 TRLR\r\n", "\nTRLR0 \r\n", "\n0 TRLRx\n", "\n1 NAME \n"};
  for (int n = 0; n < 300; ++n) {
    std::size_t at = random() % (text.size() - 10);
    // The line ends that mixedText put on the page edges stay.
    if ((at + 10) % page < 12) continue;
    // Every insert is 9 bytes long, as is the stretch it replaces, so the text keeps its size and
    // nothing moves against the page edges.
    text.replace(at, 9, inserts[random() % 5]);
  }
  // One "\r\n" is split between two pages, and one '\r' ends a page with no '\n' after it. In both
  // cases the reader has to look into the next page to know where the line ends.
  ASSERT_EQ(text.substr(page - 1, 2), "\r\n");
  ASSERT_EQ(text.substr(2 * page - 1, 2), "\rx");
  text += "0 TRLR";  // a last line without a line end
  std::string path = dir.file("mixed.ged");
  testsupport::writeFile(path, text);
  // With a single page kept, a line that crosses an edge cannot have both of its pages in memory
  // at once. Limit 7 has just enough room for "0 TRLR" and its NUL.
  for (std::size_t pages : {1, 2, 8}) {
    for (int limit : {256, 40, 7}) {
      SCOPED_TRACE(testing::Message() << pages << " pages, limit " << limit);
      gedcom::PagedFile copied;
      gedcom::PagedFile inPlace;
      ASSERT_TRUE(copied.open(path.c_str(), "r", pages));
      ASSERT_TRUE(inPlace.open(path.c_str(), "r", pages));
      std::vector<char> copy(static_cast<std::size_t>(limit));
      std::vector<char> buffer(static_cast<std::size_t>(limit));
      gedcom::RecordLines lines(inPlace, buffer.data(), limit);
      // The loop runs to the end of the file and not to the first false, so the lines after each
      // trailer are compared too.
      for (int step = 0; copied.tell() < static_cast<std::int32_t>(text.size()); ++step) {
        bool more = gedcom::gedReadLine(copied, copy.data(), limit);
        ASSERT_EQ(lines.next(), more) << "step " << step;
        // The copy ends at its first NUL, so the range read in place has to end there as well. The
        // text must agree even when the call returned false.
        ASSERT_EQ(std::string(lines.begin(), lines.end()), std::string(copy.data())) << "step " << step;
        ASSERT_EQ(inPlace.tell(), copied.tell()) << "step " << step;
        // text() comes after the position check, and the next step shows that asking for it did
        // not disturb the reading.
        ASSERT_STREQ(lines.text(), copy.data()) << "step " << step;
      }
      EXPECT_FALSE(lines.next());
    }
  }
}

}  // namespace
