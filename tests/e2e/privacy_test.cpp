// -P on the real binary: who is drawn as "Living", and what their positions,
// the index page and the console then show. Who is presumed living is worked
// out here from the GEDCOM text alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "e2e/tree_model.h"

namespace {

using e2e::contains;
using e2e::Workdir;
using testsupport::readFile;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::writeFile;

// 2025-01-01 00:00:00 UTC: with -P 100 the last year long ago is 1925.
const std::string kEpoch2025 = "SOURCE_DATE_EPOCH=1735689600";

RunResult runWith(const Workdir& w, const std::vector<std::string>& args, const std::string& epoch = kEpoch2025) {
  RunOptions o = w.options();
  o.env.push_back(epoch);
  return w.run(args, o);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The 108 chart rows of a page: after the header file's lines, up to the form feed.
std::vector<std::string> chartRows(const Workdir& w, const std::string& page) {
  const std::string text = readFile(w.file(page));
  const std::string header = readFile(w.file("ped_hdr.txt"));
  EXPECT_EQ(text.compare(0, header.size(), header), 0) << page;
  std::size_t end = text.find('\f', header.size());
  EXPECT_NE(end, std::string::npos) << page;
  return linesOf(text.substr(header.size(), end - header.size()));
}

// A position as a page shows it.
struct Block {
  bool found = false;
  std::string name;                           // the name row without its lines; a link's text without " ->"
  bool link = false;                          // the name is a link to a continuation chart
  std::map<std::string, std::string> values;  // "b", "bp", "m", "mp", "d", "dp": the text after the label
  std::string spouse;                         // after "Spouse:" (person 1)
};

std::string withoutLeading(const std::string& text, const std::string& characters) {
  std::size_t start = text.find_first_not_of(characters);
  return start == std::string::npos ? "" : text.substr(start);
}

// The block of `position`: the row after its anchor, and the rows up to the next anchor.
Block blockAt(const std::vector<std::string>& rows, int position) {
  Block block;
  char anchor[32];
  std::snprintf(anchor, sizeof anchor, "<A NAME=\"p01n%02d\"></A>", position);
  std::size_t at = 0;
  while (at < rows.size() && rows[at].compare(0, std::strlen(anchor), anchor) != 0) ++at;
  if (at + 1 >= rows.size()) return block;
  std::string name = withoutLeading(rows[at + 1], " |_");
  block.found = true;
  if (name.compare(0, 8, "<A HREF ") == 0) {
    block.link = true;
    std::size_t open = name.find('>');
    name = name.substr(open + 1, name.rfind(" -></A>") - open - 1);
  }
  block.name = name;
  for (std::size_t row = at + 2; row < rows.size() && rows[row].compare(0, 8, "<A NAME=") != 0; ++row) {
    std::string text = withoutLeading(rows[row], " |");
    if (text.compare(0, 7, "Spouse:") == 0) {
      block.spouse = withoutLeading(text.substr(7), " ");
      continue;
    }
    std::size_t dot = text.find('.');
    if (dot == std::string::npos || dot > 2) continue;
    block.values[text.substr(0, dot)] = withoutLeading(text.substr(dot + 1), " ");
  }
  return block;
}

bool nothingAfterTheLabels(const Block& block) {
  for (const auto& [label, value] : block.values) {
    if (!value.empty()) return false;
  }
  return !block.values.empty();
}

// The RINs of the index page's entries, in their order.
std::vector<std::int32_t> indexRins(const Workdir& w) {
  std::vector<std::int32_t> rins;
  for (const std::string& line : linesOf(readFile(w.file("ped_ndx.html")))) {
    std::size_t close = line.find("</A>");
    if (line.compare(0, 9, "<A HREF =") != 0 || close == std::string::npos) continue;
    rins.push_back(std::stoi(line.substr(close + 4)));
  }
  return rins;
}

std::set<std::int32_t> asSet(const std::vector<std::int32_t>& rins) { return {rins.begin(), rins.end()}; }

// A person's record for the hand-made trees: cross-reference, name, further lines.
std::string individual(const std::string& xref, const std::string& name, const std::string& lines) {
  return "0 @" + xref + "@ INDI\n1 NAME " + name + "\n" + lines;
}

// Each case stands alone as the start person, below a father born long ago,
// so that nothing but their own record judges them.
TEST(Privacy, PeopleAtTheLimitOnThePageAndInTheIndex) {
  struct Case {
    const char* lines;
    bool living;
  } cases[] = {
      {"1 BIRT\n2 DATE 1925\n", false},
      {"1 BIRT\n2 DATE 1 JAN 1926\n", true},
      {"1 BIRT\n2 DATE 2000\n1 DEAT\n", false},
      {"1 DEAT Y\n", false},
      {"1 BURI\n2 PLAC Churchyard\n", false},
      {"1 CREM\n", false},
      {"1 CHR\n2 DATE 3 MAR 1925\n", false},
      {"1 CHR\n2 DATE 1926\n", true},
      {"1 BAPM\n2 DATE 12 MAY 1890\n", false},
      {"1 BIRT\n2 DATE BET 1900 AND 1950\n", true},
      {"1 BIRT\n2 DATE BET 1850 AND 1925\n", false},
      {"1 BIRT\n2 DATE 11 FEB 1731/32\n", false},
      {"1 BIRT\n2 DATE 1925/1930\n", false},
      {"1 BIRT\n2 PLAC Springfield\n", true},
      {"", true},
      {"1 RESN confidential\n1 BIRT\n2 DATE 1800\n1 DEAT\n", true},
      {"1 RESN privacy\n1 DEAT Y\n", true},
      {"1 RESN locked\n1 BIRT\n2 DATE 1800\n", false},
      {"1 RESN CONFIDENTIAL, LOCKED\n1 BIRT\n2 DATE 1800\n", true},
  };
  std::string tree = "0 HEAD\n1 CHAR ASCII\n" + individual("A", "Old /Anchor/", "1 SEX M\n1 BIRT\n2 DATE 1700\n");
  int number = 0;
  for (const Case& c : cases) {
    std::string xref = testsupport::numbered("T", ++number);
    tree += individual(xref, "Case /" + xref + "/", std::string("1 SEX F\n") + c.lines + "1 FAMC @FA@\n");
  }
  tree += "0 @FA@ FAM\n1 HUSB @A@\n0 TRLR\n";
  Workdir w;
  writeFile(w.file("tree.ged"), tree);
  number = 0;
  for (const Case& c : cases) {
    const std::string xref = testsupport::numbered("T", ++number);
    SCOPED_TRACE(xref + ": " + c.lines);
    RunResult result = runWith(w, {"-P", "100", "-r", "@" + xref + "@", "tree.ged"});
    ASSERT_EQ(result.status, 0) << result.err;
    Block first = blockAt(chartRows(w, "ped_001.html"), 1);
    EXPECT_EQ(first.name, c.living ? "Living" : "Case " + xref);
    if (c.living) {
      EXPECT_TRUE(nothingAfterTheLabels(first));
    }
    EXPECT_EQ(contains(result.out, "Position 01                           Living\r"), c.living);
    EXPECT_EQ(blockAt(chartRows(w, "ped_001.html"), 2).name, "Old Anchor");
    const std::int32_t rin = number + 1;
    const std::set<std::int32_t> listed = c.living ? std::set<std::int32_t>{1} : std::set<std::int32_t>{1, rin};
    EXPECT_EQ(asSet(indexRins(w)), listed);
  }
}

// RIN 1 (born 2010) and their ancestors. The grandfather (4) was born in 1900:
// his ancestors are dead, on the start chart (6, 7) and on the continuation
// chart of his father (8, and 13, who was buried); the ancestors on the
// mother's side (9 to 12) and his wife (5) have no such descendant.
const char kFamilyTree[] =
    "0 HEAD\n1 CHAR ASCII\n"
    "0 @I1@ INDI\n1 NAME Sam /Young/\n1 SEX M\n1 BIRT\n2 DATE 2010\n2 PLAC Springfield\n1 FAMC @F1@\n"
    "0 @I2@ INDI\n1 NAME Frank /Young/\n1 SEX M\n1 FAMC @F2@\n1 FAMS @F1@\n"
    "0 @I3@ INDI\n1 NAME Mary /Moss/\n1 SEX F\n1 FAMC @F5@\n1 FAMS @F1@\n"
    "0 @I4@ INDI\n1 NAME George /Young/\n1 SEX M\n1 BIRT\n2 DATE 4 JUL 1900\n1 FAMC @F3@\n1 FAMS @F2@\n"
    "0 @I5@ INDI\n1 NAME Wilma /Pell/\n1 SEX F\n1 FAMS @F2@\n"
    "0 @I6@ INDI\n1 NAME Henry /Young/\n1 SEX M\n1 FAMC @F4@\n1 FAMS @F3@\n"
    "0 @I7@ INDI\n1 NAME Kate /Judd/\n1 SEX F\n1 FAMS @F3@\n"
    "0 @I8@ INDI\n1 NAME John /Young/\n1 SEX M\n1 FAMS @F4@\n"
    "0 @I9@ INDI\n1 NAME Martin /Moss/\n1 SEX M\n1 FAMC @F6@\n1 FAMS @F5@\n"
    "0 @I10@ INDI\n1 NAME Marta /Coe/\n1 SEX F\n1 FAMS @F5@\n"
    "0 @I11@ INDI\n1 NAME Mark /Moss/\n1 SEX M\n1 FAMC @F7@\n1 FAMS @F6@\n"
    "0 @I12@ INDI\n1 NAME Max /Moss/\n1 SEX M\n1 FAMS @F7@\n"
    "0 @I13@ INDI\n1 NAME Ada /Lane/\n1 SEX F\n1 BURI\n1 FAMS @F4@\n"
    "0 @F1@ FAM\n1 HUSB @I2@\n1 WIFE @I3@\n1 MARR\n2 DATE 2005\n"
    "0 @F2@ FAM\n1 HUSB @I4@\n1 WIFE @I5@\n1 MARR\n2 DATE 1930\n2 PLAC Church\n"
    "0 @F3@ FAM\n1 HUSB @I6@\n1 WIFE @I7@\n1 MARR\n2 DATE 1880\n2 PLAC Chapel\n"
    "0 @F4@ FAM\n1 HUSB @I8@\n1 WIFE @I13@\n"
    "0 @F5@ FAM\n1 HUSB @I9@\n1 WIFE @I10@\n1 MARR\n2 DATE 1975\n"
    "0 @F6@ FAM\n1 HUSB @I11@\n"
    "0 @F7@ FAM\n1 HUSB @I12@\n"
    "0 TRLR\n";

TEST(Privacy, DatesLongAgoMakeEveryAncestorDeadAcrossCharts) {
  Workdir w;
  writeFile(w.file("tree.ged"), kFamilyTree);
  RunResult result = runWith(w, {"-P", "100", "tree.ged"});
  ASSERT_EQ(result.status, 0) << result.err;

  const std::vector<std::string> start = chartRows(w, "ped_001.html");
  for (int position : {1, 2, 3, 5, 6, 7}) {
    SCOPED_TRACE(position);
    Block block = blockAt(start, position);
    EXPECT_EQ(block.name, "Living");
    EXPECT_FALSE(block.link);
    EXPECT_TRUE(nothingAfterTheLabels(block));
  }
  Block george = blockAt(start, 4);
  EXPECT_EQ(george.name, "George Young");
  EXPECT_EQ(george.values["b"], "4 JUL 1900");
  EXPECT_EQ(george.values["m"], "");  // his wife is presumed living
  EXPECT_EQ(george.values["mp"], "");
  Block henry = blockAt(start, 8);
  EXPECT_TRUE(henry.link);
  EXPECT_EQ(henry.name, "Henry Young");
  EXPECT_EQ(henry.values["m"], "1880");  // both partners dead
  EXPECT_EQ(henry.values["mp"], "Chapel");
  EXPECT_EQ(blockAt(start, 9).name, "Kate Judd");
  Block mark = blockAt(start, 12);
  EXPECT_TRUE(mark.link);
  EXPECT_EQ(mark.name, "Living");
  EXPECT_TRUE(contains(readFile(w.file("ped_001.html")), "<A HREF = \"ped_003.html#p01n01\">Living -></A>"));

  const std::vector<std::string> second = chartRows(w, "ped_002.html");
  EXPECT_EQ(blockAt(second, 1).name, "Henry Young");
  EXPECT_EQ(blockAt(second, 1).spouse, "Kate Judd");
  EXPECT_EQ(blockAt(second, 1).values["m"], "1880");
  EXPECT_EQ(blockAt(second, 2).name, "John Young");  // dead through George, on another chart
  EXPECT_EQ(blockAt(second, 3).name, "Ada Lane");
  const std::vector<std::string> third = chartRows(w, "ped_003.html");
  EXPECT_EQ(blockAt(third, 1).name, "Living");
  EXPECT_EQ(blockAt(third, 2).name, "Living");
  EXPECT_FALSE(testsupport::fileExists(w.file("ped_004.html")));

  EXPECT_EQ(asSet(indexRins(w)), (std::set<std::int32_t>{4, 6, 7, 8, 13}));
  const std::string index = readFile(w.file("ped_ndx.html"));
  for (const char* hidden : {"Young Sam", "Young Frank", "Moss", "Pell", "2010", "Springfield"}) {
    EXPECT_FALSE(contains(index, hidden)) << hidden;
  }
  for (const char* hidden : {"Sam Young", "Frank Young", "Mary Moss", "Wilma Pell", "Moss", "2010", "2005", "1930",
                             "1975", "Springfield", "Church"}) {
    EXPECT_FALSE(contains(readFile(w.file("ped_001.html")) + readFile(w.file("ped_003.html")), hidden)) << hidden;
    EXPECT_FALSE(contains(result.out, hidden)) << hidden;
  }
}

TEST(Privacy, RinsFollowLivingAndTheSpouseOfTheStartChartIsJudgedAlone) {
  Workdir w;
  writeFile(w.file("tree.ged"), kFamilyTree);
  RunResult result = runWith(w, {"-P", "100", "-R", "1", "tree.ged"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> start = chartRows(w, "ped_001.html");
  EXPECT_EQ(blockAt(start, 2).name, "Living-2");
  EXPECT_EQ(blockAt(start, 4).name, "George Young-4");
  EXPECT_EQ(blockAt(start, 12).name, "Living");  // a link names no RIN
  EXPECT_TRUE(contains(result.out, "Chart 001 Position 02                         Living-2\r"));
  EXPECT_EQ(blockAt(chartRows(w, "ped_002.html"), 1).spouse, "Kate Judd-7");

  // Wilma (5) as the spouse of George: her own record says nothing of her life.
  result = runWith(w, {"-P", "100", "-R", "1", "-r", "@I4@", "-s", "@I5@", "tree.ged"});
  ASSERT_EQ(result.status, 0) << result.err;
  Block george = blockAt(chartRows(w, "ped_001.html"), 1);
  EXPECT_EQ(george.name, "George Young-4");
  EXPECT_EQ(george.spouse, "Living-5");
  EXPECT_EQ(george.values["m"], "");
  // Henry (6) stands on Sam's pedigree above George, so he is dead there;
  // as Sam's spouse only his own record counts, which says nothing.
  result = runWith(w, {"-P", "100", "-s", "@I6@", "tree.ged"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(blockAt(chartRows(w, "ped_001.html"), 1).spouse, "Living");
  EXPECT_EQ(blockAt(chartRows(w, "ped_001.html"), 8).name, "Henry Young");
  // From Henry himself nobody below him counts: he and his father are presumed living.
  result = runWith(w, {"-P", "100", "-r", "@I6@", "-s", "@I7@", "tree.ged"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> henrys = chartRows(w, "ped_001.html");
  EXPECT_EQ(blockAt(henrys, 1).name, "Living");
  EXPECT_EQ(blockAt(henrys, 1).spouse, "Living");
  EXPECT_EQ(blockAt(henrys, 2).name, "Living");
  EXPECT_EQ(blockAt(henrys, 3).name, "Ada Lane");
  EXPECT_EQ(indexRins(w), std::vector<std::int32_t>{13});
}

// Mary's pedigree holds nobody presumed dead: the chart is drawn, the index page lists nobody.
TEST(Privacy, AllLivingGivesAnIndexPageWithoutEntries) {
  Workdir w;
  writeFile(w.file("tree.ged"), kFamilyTree);
  RunResult result = runWith(w, {"-P", "100", "-r", "@I3@", "tree.ged"});
  ASSERT_EQ(result.status, 0) << result.err;
  for (int position : {1, 2, 3, 4, 8}) EXPECT_EQ(blockAt(chartRows(w, "ped_001.html"), position).name, "Living");
  EXPECT_TRUE(indexRins(w).empty());
  EXPECT_EQ(readFile(w.file("ped_ndx.html")), readFile(w.file("ndx_hdr.txt")) + readFile(w.file("ndx_tail.txt")));
}

TEST(Privacy, ASpouseAndAMarriageShownWhenBothAreDead) {
  Workdir w;
  writeFile(w.file("tree.ged"),
            "0 HEAD\n1 CHAR ASCII\n" + individual("A", "Al /Old/", "1 SEX M\n1 BIRT\n2 DATE 1850\n1 FAMS @F1@\n") +
                individual("B", "Bea /Old/", "1 SEX F\n1 BURI\n1 FAMS @F1@\n") +
                "0 @F1@ FAM\n1 HUSB @A@\n1 WIFE @B@\n1 MARR\n2 DATE 1875\n2 PLAC Hall\n0 TRLR\n");
  RunResult result = runWith(w, {"-P", "100", "-r", "@A@", "-s", "@B@", "tree.ged"});
  ASSERT_EQ(result.status, 0) << result.err;
  Block al = blockAt(chartRows(w, "ped_001.html"), 1);
  EXPECT_EQ(al.spouse, "Bea Old");
  EXPECT_EQ(al.values["m"], "1875");
  EXPECT_EQ(al.values["mp"], "Hall");
}

TEST(Privacy, SettingsShowTheOptionAndOffIsOff) {
  Workdir w;
  writeFile(w.file("tree.ged"), kFamilyTree);
  RunResult plain = runWith(w, {"tree.ged"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const auto plainPages = e2e::pagesOf(w.dir.path());
  for (const char* off : {"0", "-5"}) {
    RunResult result = runWith(w, {"-P", off, "tree.ged"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, plain.out) << off;
    EXPECT_TRUE(e2e::pagesOf(w.dir.path()) == plainPages) << off;
  }
  RunResult on = runWith(w, {"-P", "110", "tree.ged"});
  EXPECT_TRUE(contains(on.out, "\"f\" html file names start with ped\n\"P\" Private when living, years 110\nIndexing"));
  EXPECT_FALSE(contains(plain.out, "\"P\""));

  RunResult list = runWith(w, {"-l", "tree.ged"});
  RunResult privateList = runWith(w, {"-l", "-P", "110", "tree.ged"});
  EXPECT_EQ(privateList.status, 0);
  EXPECT_EQ(privateList.out, list.out);
  EXPECT_TRUE(contains(list.out, "Sam Young"));
}

// The records are read as without -P: the same messages, however far the
// pedigree goes beyond what the charts show.
TEST(Privacy, MessagesAreThoseOfARunWithoutTheOption) {
  std::string tree = kFamilyTree;
  tree.replace(tree.find("1 FAMS @F7@"), 11, "1 FAMS @F7@\n1 FAMC @NOPE@");  // Max, on chart 3
  tree.replace(tree.find("1 FAMS @F2@"), 11, "1 FAMS @F2@\n1 FAMS @GONE@");  // George, on chart 1
  tree.replace(tree.find("2 DATE 2005"), 11, "2 DATE 2005\n1 CHIL @NOBODY@");  // read for Frank's marriage
  Workdir w;
  writeFile(w.file("tree.ged"), tree);
  for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"-m", "5"}, {"-R", "1", "-r", "2"}}) {
    std::vector<std::string> args = options;
    args.push_back("tree.ged");
    RunResult plain = runWith(w, args);
    args.insert(args.begin(), {"-P", "100"});
    RunResult hidden = runWith(w, args);
    EXPECT_EQ(hidden.status, plain.status);
    EXPECT_EQ(hidden.err, plain.err) << args.size();
    EXPECT_TRUE(contains(plain.err, "Unable to find family record 1 FAMS @GONE@")) << args.size();
    EXPECT_TRUE(contains(plain.err, "Unable to find child 1 CHIL @NOBODY@")) << args.size();
  }
}

TEST(Privacy, TheYearIsThatOfSourceDateEpochWhenItIsPlainDigits) {
  Workdir w;
  writeFile(w.file("tree.ged"), "0 HEAD\n1 CHAR ASCII\n" +
                                    individual("C", "Cy /Child/", "1 SEX M\n1 BIRT\n2 DATE 1970\n1 FAMC @F1@\n") +
                                    individual("A", "Al /Old/", "1 SEX M\n1 BIRT\n2 DATE 1700\n") +
                                    "0 @F1@ FAM\n1 HUSB @A@\n0 TRLR\n");
  struct Case {
    std::string epoch;
    bool living;
  } cases[] = {
      {"SOURCE_DATE_EPOCH=0", true},            // 1970: the limit is 1969
      {"SOURCE_DATE_EPOCH=31535999", true},     // still 1970
      {"SOURCE_DATE_EPOCH=31536000", false},    // 1971
      {"SOURCE_DATE_EPOCH= 0", false},          // not plain digits: the clock
      {"SOURCE_DATE_EPOCH=253402300800", false},  // past 9999: the clock
      {"SOURCE_DATE_EPOCH=", false},
  };
  for (const Case& c : cases) {
    RunResult result = runWith(w, {"-P", "1", "tree.ged"}, c.epoch);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(blockAt(chartRows(w, "ped_001.html"), 1).name, c.living ? "Living" : "Cy Child") << c.epoch;
  }
  RunOptions o = w.options();
  o.unset = {"SOURCE_DATE_EPOCH"};
  ASSERT_EQ(w.run({"-P", "1", "tree.ged"}, o).status, 0);
  EXPECT_EQ(blockAt(chartRows(w, "ped_001.html"), 1).name, "Cy Child");
}

// Presumed living, worked out from the model: the set of people who have a
// descendant on the start person's pedigree (the start person included) with
// a date long ago, and the people's own records.
std::optional<long long> yearOf(const std::string& date) {
  std::optional<long long> year;
  for (std::size_t at = 0; at < date.size(); ++at) {
    if (!std::isdigit(static_cast<unsigned char>(date[at]))) continue;
    std::size_t end = at;
    while (end < date.size() && std::isdigit(static_cast<unsigned char>(date[end]))) ++end;
    if (at == 0 || date[at - 1] != '/') {
      long long number = std::stoll(date.substr(at, std::min<std::size_t>(end - at, 12)));
      if (!year || number > *year) year = number;
    }
    at = end;
  }
  return year;
}

std::string rightAligned(const std::string& date) {
  return date.size() < 14 ? std::string(14 - date.size(), ' ') + date : date;
}

bool datedBy(const e2e::ModelPerson& person, long long limit) {
  for (const std::string& date : person.eventDates) {
    std::optional<long long> year = yearOf(date);
    if (year && *year <= limit) return true;
  }
  return false;
}

std::set<std::int32_t> presumedLiving(const e2e::TreeModel& model, std::int32_t start, long long limit) {
  std::set<std::int32_t> pedigree = model.ancestors(start);
  pedigree.insert(start);
  std::set<std::int32_t> deadByDescendant;
  for (std::int32_t rin : pedigree) {
    if (!datedBy(model.person(rin), limit)) continue;
    for (std::int32_t ancestor : model.ancestors(rin)) deadByDescendant.insert(ancestor);
  }
  std::set<std::int32_t> living;
  for (std::int32_t rin : pedigree) {
    const e2e::ModelPerson& p = model.person(rin);
    bool dead = p.deathLine || datedBy(p, limit) || deadByDescendant.count(rin);
    if (p.withheld || !dead) living.insert(rin);
  }
  return living;
}

// Royal92 charted from Prince William (born 1982) with -P 110 as in the
// year of the file, 1992: every position of every page, every date cell and
// the index page.
TEST(Privacy, RoyalTreeFromItsYoungestGenerationShowsNobodyLiving) {
  const std::string gedcom = testsupport::sourcePath("tests/data/royal92.ged");
  e2e::TreeModel model = e2e::TreeModel::load(gedcom);
  std::int32_t william = 0;
  for (std::int32_t rin = 1; rin <= model.rinMax(); ++rin) {
    if (model.person(rin).xref == "I115") william = rin;
  }
  ASSERT_NE(william, 0);
  const std::set<std::int32_t> living = presumedLiving(model, william, 1992 - 110);
  ASSERT_GE(living.size(), 8u);

  Workdir w;
  w.copyIn(gedcom, "royal92.ged");
  RunResult result = runWith(w, {"-P", "110", "-r", "@I115@", "royal92.ged"}, "SOURCE_DATE_EPOCH=707356800");
  ASSERT_EQ(result.status, 0) << result.err;

  e2e::CascadeOptions options;
  options.startRin = william;
  const std::vector<e2e::ModelChart> charts = e2e::simulateCascade({&model}, options);
  ASSERT_GT(charts.size(), 100u);
  // A date cell of a living person's may still show where someone presumed dead has the same date.
  std::set<std::string> livingDates, deadDates;
  for (std::int32_t rin = 1; rin <= model.rinMax(); ++rin) {
    for (const std::string& date : model.person(rin).eventDates) {
      (living.count(rin) ? livingDates : deadDates).insert(withoutLeading(date, " "));
    }
  }
  std::set<std::int32_t> shownLiving;
  for (const e2e::ModelChart& chart : charts) {
    char page[32];
    std::snprintf(page, sizeof page, "ped_%03d.html", chart.number);
    const std::vector<std::string> rows = chartRows(w, page);
    for (int position = 1; position <= 15; ++position) {
      const e2e::ModelSlot& slot = chart.slots[position];
      if (slot.rin == 0) continue;
      SCOPED_TRACE(testsupport::numbered("chart ", chart.number) + testsupport::numbered(" position ", position));
      Block block = blockAt(rows, position);
      ASSERT_TRUE(block.found);
      const bool isLiving = living.count(slot.rin) != 0;
      EXPECT_EQ(block.name == "Living", isLiving) << block.name;
      if (isLiving) shownLiving.insert(slot.rin);
      if (isLiving && slot.full) {
        EXPECT_TRUE(nothingAfterTheLabels(block));
      }
      // A marriage beside a living partner stays hidden.
      std::int32_t partner = position % 2 == 0 ? chart.slots[position + 1].rin : 0;
      if (partner != 0 && living.count(partner)) {
        EXPECT_EQ(block.values["m"], "");
        EXPECT_EQ(block.values["mp"], "");
      }
      for (const auto& [label, value] : block.values) {
        if ((label == "b" || label == "d" || label == "m") && livingDates.count(value)) {
          EXPECT_TRUE(deadDates.count(value)) << "a living person's date " << value;
        }
      }
    }
  }
  EXPECT_EQ(shownLiving, living);  // everyone presumed living was drawn, and as Living
  // Every entry is someone presumed dead, with that person's own dates.
  std::size_t entries = 0;
  for (const std::string& line : linesOf(readFile(w.file("ped_ndx.html")))) {
    std::size_t close = line.find("</A>");
    if (line.compare(0, 9, "<A HREF =") != 0 || close == std::string::npos) continue;
    ++entries;
    std::int32_t rin = std::stoi(line.substr(close + 4));
    EXPECT_FALSE(living.count(rin)) << line;
    const e2e::ModelPerson& person = model.person(rin);
    std::string dates = " ";
    dates.append(rightAligned(person.birthDate)).append(" ").append(rightAligned(person.deathDate));
    EXPECT_TRUE(e2e::endsWith(line, dates)) << line;
  }
  EXPECT_GT(entries, 500u);
}

}  // namespace
