// Hostile GEDCOM input through the real binary. Where the program reads the
// damaged text as some plain text (a long line as its first characters, a
// line with a NUL as the text before it, garbage lines as lines without a
// level), the pages must be byte for byte those of that plain text.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"

namespace {

using e2e::contains;
using e2e::expectSamePages;
using e2e::pagesOf;
using e2e::Workdir;
using testsupport::fileExists;
using testsupport::listDir;
using testsupport::readFile;
using testsupport::RunResult;
using testsupport::sourcePath;
using testsupport::writeFile;

std::string exampleTree() { return readFile(sourcePath("examples/family.ged")); }

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Every line of `text` passed through `edit`; line ends kept as they were.
template <class Edit>
std::string mapLines(const std::string& text, Edit edit) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    bool newline = end != std::string::npos;
    if (!newline) end = text.size();
    out += edit(text.substr(start, end - start));
    if (newline) out += '\n';
    start = end + 1;
  }
  return out;
}

// Runs `gedcom` as tree.ged in a fresh directory.
struct TreeRun {
  Workdir w;
  RunResult result;
  explicit TreeRun(const std::string& gedcom, const std::vector<std::string>& options = {}) {
    writeFile(w.file("tree.ged"), gedcom);
    std::vector<std::string> args = options;
    args.push_back("tree.ged");
    result = w.run(args);
  }
};

// The hostile text gives the pages (and console text) of the plain one.
void expectReadAs(const std::string& hostile, const std::string& plain) {
  TreeRun expected(plain);
  ASSERT_EQ(expected.result.status, 0) << expected.result.err;
  TreeRun actual(hostile);
  EXPECT_EQ(actual.result.status, 0) << actual.result.err;
  EXPECT_EQ(actual.result.out, expected.result.out);
  EXPECT_EQ(actual.result.err, expected.result.err);
  expectSamePages(expected.w.dir.path(), actual.w.dir.path());
  EXPECT_TRUE(listDir(actual.w.tmp.path()).empty()) << "the sort left files in TMP";
}

TEST(HostileInput, LinesOfAMegabyteAreReadAsTheirFirstCharacters) {
  const std::string mega(1 << 20, 'x');
  const std::string hostile =
      "0 HEAD\n1 NOTE " + mega + "\n"
      "0 @I1@ INDI\n1 NAME Ann " + mega + " /Lee/\n"
      "1 NOTE " + mega + "\n"          // the record goes on after it
      "1 SEX F\n1 BIRT\n2 DATE 1 JAN 1950" + mega + "\n2 PLAC Bath, Somerset" + mega + "\n"
      "1 FAMC @F1@\n"
      "0 " + mega + "\n"               // level 0 without a cross-reference: no record
      "0 @I2@ INDI\n1 NAME Bob /Lee/\n1 SEX M\n1 FAMS @F1@\n"
      "0 @I3@ INDI " + mega + "\n"     // a record line whose type text runs on
      "1 NAME Cat /Ray/\n1 SEX F\n1 FAMS @F1@\n"
      "0 @F1@ FAM\n1 HUSB @I2@\n1 WIFE @I3@\n1 CHIL @I1@\n1 MARR\n2 DATE 1945\n"
      "0 TRLR\n" + mega;               // after the trailer, without a line end
  // The record decoder takes 255 characters of a line and skips the rest.
  const std::string plain = mapLines(hostile, [](const std::string& line) { return line.substr(0, 255); });
  ASSERT_LT(plain.size(), 4000u);
  expectReadAs(hostile, plain);

  TreeRun run(hostile);
  std::string start = readFile(run.w.file("ped_001.html"));
  // Fields after the long lines were decoded: her sex, birth place and parents.
  for (const char* text : {"Ann xxxx", "Bath, Somerset", "Bob Lee", "Cat Ray"}) {
    EXPECT_TRUE(contains(start, text)) << text;
  }
}

TEST(HostileInput, CrossReferencesOfAThousandCharacters) {
  const std::string family = "F" + std::string(999, 'f');
  const std::string husband = "I" + std::string(999, 'i');
  const std::string famcLine = "1 FAMC @" + family + "@";
  TreeRun run("0 HEAD\n0 @I1@ INDI\n1 NAME Ann /Lee/\n1 SEX F\n" + famcLine + "\n"
              "0 @" + husband + "@ INDI\n1 NAME Bob /Lee/\n1 SEX M\n1 FAMS @" + family + "@\n"
              "0 @" + family + "@ FAM\n1 HUSB @" + husband + "@\n1 CHIL @I1@\n0 TRLR\n");
  // The records of Bob and the family have their second '@' beyond the
  // characters read of the line, so they are no records: one individual, no
  // family. Ann's FAMC, cut like every cross-reference, finds nothing.
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(readFile(run.w.file("tree.gdr")).size(), 24u);
  EXPECT_EQ(readFile(run.w.file("tree.gdm")).size(), 0u);
  const std::string message = "Unable to find family record " + famcLine.substr(0, 255) + "\n";
  ASSERT_FALSE(run.result.err.empty());
  std::istringstream lines(run.result.err);
  for (std::string line; std::getline(lines, line);) EXPECT_EQ(line + "\n", message);
  std::string start = readFile(run.w.file("ped_001.html"));
  EXPECT_TRUE(contains(start, "Ann Lee"));
  EXPECT_FALSE(contains(start, "Bob"));
  std::string index = readFile(run.w.file("ped_ndx.html"));
  EXPECT_TRUE(contains(index, "Lee Ann"));
  EXPECT_EQ(pagesOf(run.w.dir.path()).size(), 2u);
}

TEST(HostileInput, CrossReferencesLongerThanNineteenAreCutTheSameWayEverywhere) {
  // The two people share their first 19 characters, so they are one tag: the
  // second is reported and every reference to either finds the first.
  const std::string bob = "PERSON-WITH-A-LONG-NAME-BOB";
  const std::string cat = "PERSON-WITH-A-LONG-NAME-CAT";
  const std::string family = "FAMILY-WITH-A-LONG-NAME-1";
  const std::string hostile =
      "0 HEAD\n0 @I1@ INDI\n1 NAME Ann /Lee/\n1 SEX F\n1 FAMC @" + family + "@\n"
      "0 @" + bob + "@ INDI\n1 NAME Bob /Lee/\n1 SEX M\n1 FAMS @" + family + "@\n"
      "0 @" + cat + "@ INDI\n1 NAME Cat /Ray/\n1 SEX F\n1 FAMS @" + family + "@\n"
      "0 @" + family + "@ FAM\n1 HUSB @" + bob + "@\n1 WIFE @" + cat + "@\n1 CHIL @I1@\n0 TRLR\n";
  std::string plain = hostile;
  for (const std::string& tag : {bob, cat, family}) {
    for (std::size_t at; (at = plain.find(tag)) != std::string::npos;) plain.replace(at, tag.size(), tag.substr(0, 19));
  }
  expectReadAs(hostile, plain);
  TreeRun run(hostile);
  EXPECT_TRUE(contains(run.result.out, "Indexing tree.ged\n"
                                       "Error, tree.ged has two tags of the same name.\n"
                                       "PERSON-WITH-A-LONG- found twice.  Ignoring second one.\n"))
      << run.result.out;
  std::string start = readFile(run.w.file("ped_001.html"));
  EXPECT_FALSE(contains(start, "Cat Ray"));  // the wife's reference finds Bob
}

TEST(HostileInput, NulBytesEndTheTextOfTheirLine) {
  using namespace std::string_literals;
  const std::string hostile =
      "0 HEAD\n1 NOTE a\0b\n"s
      "0 @I1@ INDI\n1 NAME Ann\0Mary /Lee/\n1 SEX F\0M\n1 BIRT\n2 DATE 1 JAN\0 1950\n2 PLAC Ba\0th\n"s
      "1 FA\0MC @F1@\n1 FAMC @F1@\n"s
      "0 @I2@ IN\0DI\n1 NAME Zed /Hidden/\n1 SEX M\n"s    // no longer an individual
      "0 @I3@ INDI\n1 NAME Bob /L\0ee/\n1 SEX M\n1 FAMS @F1\0@\n"s
      "0 @I4\0@ INDI\n1 NAME Dan /Gone/\n"s               // no longer a record
      "\0\0\0\n"s
      "0 @F1@ FAM\n1 HUSB @I3@\n1 CHIL @I1@\n1 MARR\n2 PLAC Wells\0ton\n"s
      "0 TRLR\n"s;
  const std::string plain = mapLines(hostile, [](const std::string& line) { return line.substr(0, line.find('\0')); });
  ASSERT_EQ(plain.find('\0'), std::string::npos);
  expectReadAs(hostile, plain);

  TreeRun run(hostile);
  for (const auto& [name, page] : pagesOf(run.w.dir.path())) {
    EXPECT_EQ(page.find('\0'), std::string::npos) << name;
  }
  std::string start = readFile(run.w.file("ped_001.html"));
  EXPECT_TRUE(contains(start, "Bob L\n")) << "the surname ends at the NUL";
  EXPECT_FALSE(contains(start, "Zed"));
}

// Random bytes of every value; the first is no byte-order mark.
std::string randomBytes(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(count, '\0');
  for (auto& b : bytes) b = static_cast<char>(random() & 0xFF);
  bytes[0] = '\0';
  return bytes;
}

// A tree without individuals has no start person: the run ends before the
// start page with the default RIN, and a failed run leaves nothing of its own.
void expectNoStartPerson(const TreeRun& run) {
  EXPECT_EQ(run.result.status, 255);
  EXPECT_TRUE(e2e::endsWith(run.result.out, "Indexing tree.ged\n")) << run.result.out;
  EXPECT_EQ(run.result.err, "No individual 1 in tree.ged. Aborting\n");
  EXPECT_TRUE(pagesOf(run.w.dir.path()).empty());
  EXPECT_TRUE(e2e::namesEndingIn(run.w.dir.path(), ".$$$").empty());
  EXPECT_TRUE(listDir(run.w.tmp.path()).empty());
}

TEST(HostileInput, BinaryGarbageHasNoIndividuals) {
  TreeRun run(randomBytes(256 * 1024, 7));
  expectNoStartPerson(run);
  EXPECT_EQ(readFile(run.w.file("tree.gdr")).size(), 0u);
  EXPECT_GE(readFile(run.w.file("tree.gdi")).size(), 65536u);
}

TEST(HostileInput, GarbageLinesBetweenRecordsChangeNothing) {
  // Lines of random bytes that have no level (they do not start with a digit
  // or blank, hold no line end, and are too long for a trailer): the builder
  // skips them, and a record being decoded ends at them as at the next record.
  std::mt19937 random(11);
  auto garbageLine = [&random] {
    std::string line(8 + random() % 1200, '\0');
    for (auto& c : line) {
      do c = static_cast<char>(random() & 0xFF);
      while (c == '\n' || c == '\r');
    }
    line[0] = static_cast<char>('A' + random() % 26);
    return line;
  };
  const std::string plain = exampleTree();
  std::string hostile;
  for (const std::string& line : splitLines(plain)) {
    if (line.rfind("0 ", 0) == 0 && line != "0 HEAD") {
      for (unsigned n = 1 + random() % 3; n > 0; --n) hostile += garbageLine() + "\n";
    }
    hostile += line + "\n";
  }
  hostile += randomBytes(4096, 3);  // after the trailer
  expectReadAs(hostile, plain);
}

TEST(HostileInput, AFileWithoutTrailerEndsAtItsEnd) {
  std::string plain = exampleTree();
  ASSERT_TRUE(e2e::endsWith(plain, "\n0 TRLR\n"));
  std::string hostile = plain.substr(0, plain.size() - 8);  // nor a last line end
  expectReadAs(hostile, plain);
}

TEST(HostileInput, AFileWithoutIndividuals) {
  TreeRun run("0 HEAD\n0 @F1@ FAM\n1 MARR\n2 DATE 1900\n0 @S1@ SOUR\n1 TITL Nobody\n0 TRLR\n");
  expectNoStartPerson(run);
  EXPECT_EQ(readFile(run.w.file("tree.gdr")).size(), 0u);
  EXPECT_EQ(readFile(run.w.file("tree.gdm")).size(), 24u);
}

// Chart pages of a run (not the index page), and the index page's entries.
int continuationLinks(const std::string& page) {
  int links = 0;
  for (std::size_t at = 0; (at = page.find(" -></A>", at)) != std::string::npos; ++at) ++links;
  return links;
}

int indexEntries(const std::string& indexPage) {
  int entries = 0;
  for (std::size_t at = 0; (at = indexPage.find("<A HREF = \"ped_", at)) != std::string::npos; ++at) ++entries;
  return entries;
}

TEST(HostileInput, APersonWhoIsTheirOwnAncestorEndsTheCascade) {
  struct Case {
    const char* name;
    std::string gedcom;
    int charts;
    int startLinks;
    int entries;
  };
  // Ann is her own mother (and her father Bob his own son): the start chart
  // is full, its eight fourth-generation people get charts 2 to 9, and on
  // those charts everyone behind person 1 already stands on chart 1.
  std::string selfMother =
      "0 HEAD\n0 @I1@ INDI\n1 NAME Ann /Loop/\n1 SEX F\n1 FAMC @F1@\n1 FAMS @F1@\n"
      "0 @I2@ INDI\n1 NAME Bob /Loop/\n1 SEX M\n1 FAMC @F1@\n1 FAMS @F1@\n"
      "0 @F1@ FAM\n1 HUSB @I2@\n1 WIFE @I1@\n1 CHIL @I1@\n0 TRLR\n";
  // Five fathers in a ring: chart 1 holds four of them, chart 2 (for the
  // fourth) the fifth and the start person again, as a cross reference.
  std::string ring = "0 HEAD\n";
  for (int k = 1; k <= 5; ++k) {
    std::string n = std::to_string(k), parent = std::to_string(k % 5 + 1);
    ring += "0 @I" + n + "@ INDI\n1 NAME Man" + n + " /Ring/\n1 SEX M\n1 FAMC @F" + n + "@\n";
    ring += "1 FAMS @F" + std::to_string(k == 1 ? 5 : k - 1) + "@\n";
    ring += "0 @F" + n + "@ FAM\n1 HUSB @I" + parent + "@\n1 CHIL @I" + n + "@\n";
  }
  ring += "0 TRLR\n";
  for (const Case& c : {Case{"own mother", selfMother, 9, 8, 15 + 8}, Case{"ring of five", ring, 2, 1, 4 + 2}}) {
    SCOPED_TRACE(c.name);
    TreeRun run(c.gedcom);
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    auto pages = pagesOf(run.w.dir.path());
    ASSERT_EQ(pages.size(), static_cast<std::size_t>(c.charts + 1));
    char name[32];
    for (int chart = 1; chart <= c.charts; ++chart) {
      std::snprintf(name, sizeof name, "ped_%03d.html", chart);
      ASSERT_EQ(pages.count(name), 1u) << name;
      EXPECT_EQ(continuationLinks(pages[name]), chart == 1 ? c.startLinks : 0) << name;
    }
    EXPECT_EQ(indexEntries(pages["ped_ndx.html"]), c.entries);
  }
  TreeRun run(ring);
  EXPECT_TRUE(contains(readFile(run.w.file("ped_002.html")),
                       "<A HREF = \"ped_001.html#p01n01\">as no. 1 on chart no. 1</A>"));
}

// The RIN field of an index line (after "</A>"), moved by `shift` for RINs from 2 on.
std::string shiftRin(const std::string& line, long shift) {
  if (line.rfind("<A HREF = \"ped_", 0) != 0) return line;
  std::size_t at = line.find("</A>") + 4;
  std::size_t digits = line.find_first_not_of(' ', at);
  std::size_t rinEnd = line.find_first_not_of("0123456789", digits);
  long rin = std::stol(line.substr(digits, rinEnd - digits));
  char field[32];
  std::snprintf(field, sizeof field, " %5ld", rin >= 2 ? rin + shift : rin);
  return line.substr(0, at) + field + line.substr(rinEnd);
}

TEST(HostileInput, TwoHundredThousandIndividuals) {
  // Person 1, then 199,000 people outside the pedigree, then person 1's ten
  // generations of ancestors, whose RINs run from 199,002 to 200,023.
  const int fillers = 199000;
  TreeRun big(e2e::pedigreeGedcom(10, fillers));
  ASSERT_EQ(big.result.status, 0) << big.result.err;
  EXPECT_EQ(readFile(big.w.file("tree.gdr")).size(), 24u * (fillers + 1023));
  TreeRun small(e2e::pedigreeGedcom(10, 0));
  ASSERT_EQ(small.result.status, 0) << small.result.err;

  auto bigPages = pagesOf(big.w.dir.path());
  auto smallPages = pagesOf(small.w.dir.path());
  ASSERT_EQ(bigPages.size(), 1u + 8 + 64 + 1);
  ASSERT_EQ(bigPages.size(), smallPages.size());
  for (const auto& [name, page] : smallPages) {
    if (name == "ped_ndx.html") continue;
    EXPECT_TRUE(bigPages[name] == page) << name << " differs";
  }
  std::string expectedIndex = mapLines(smallPages["ped_ndx.html"],
                                       [](const std::string& line) { return shiftRin(line, fillers); });
  EXPECT_TRUE(bigPages["ped_ndx.html"] == expectedIndex);
  EXPECT_TRUE(contains(bigPages["ped_ndx.html"], " 200023 "));
}

// 18 characters, each `base` with or without its eighth bit as the bits of
// `n` say. The tag hash takes the low seven bits of each character only, so
// all such tags hash alike and fall into one bucket.
std::string collidingTag(char base, int n) {
  std::string tag(18, base);
  for (int bit = 0; bit < 18; ++bit) {
    if ((n >> bit) & 1) tag[static_cast<std::size_t>(bit)] = static_cast<char>(base | 0x80);
  }
  return tag;
}

TEST(HostileInput, TwoHundredThousandCrossReferencesThatHashAlike) {
  // One chain of 201,023 individuals and one of 511 families: building the
  // index and looking tags up must not take time that grows with the square
  // of a chain's length. The pages are those of the same tree with plain tags.
  e2e::TreeTags alike;
  alike.person = [](int k) { return collidingTag('p', k); };
  alike.family = [](int k) { return collidingTag('f', k); };
  alike.filler = [](int f) { return collidingTag('p', 1024 + f); };
  const int fillers = 200000;
  TreeRun plain(e2e::pedigreeGedcom(10, fillers));
  ASSERT_EQ(plain.result.status, 0) << plain.result.err;
  TreeRun hostile(e2e::pedigreeGedcom(10, fillers, "Line", alike));
  EXPECT_EQ(hostile.result.status, 0) << hostile.result.err;
  EXPECT_EQ(hostile.result.out, plain.result.out);
  EXPECT_EQ(hostile.result.err, "");
  expectSamePages(plain.w.dir.path(), hostile.w.dir.path());
}

}  // namespace
