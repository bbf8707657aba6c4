// Pages of trees in the 8-bit character sets that a header may declare: the
// text reaches the pages in UTF-8.
#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "text/characters.h"

namespace {

using e2e::Workdir;
using testsupport::readFile;
using testsupport::writeFile;

// The rows of the first chart page from person 1's name on: its name, birth
// date and birth place rows, the two marriage rows, then death date and place.
std::vector<std::string> personOneRows(const std::string& page) {
  std::vector<std::string> lines;
  std::istringstream in(page);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("<A NAME=\"p01n01\"></A>", 0) == 0) {
      return std::vector<std::string>(lines.begin() + static_cast<long>(i) + 1,
                                      lines.begin() + static_cast<long>(i) + 8);
    }
  }
  ADD_FAILURE() << "no anchor of person 1";
  return {};
}

// A cell's text from column `column` of its row.
std::string cellOf(const std::string& row, std::size_t column) { return row.size() > column ? row.substr(column) : ""; }

std::string nfc(const icu::UnicodeString& text) {
  UErrorCode status = U_ZERO_ERROR;
  std::string out;
  icu::Normalizer2::getNFCInstance(status)->normalize(text, status).toUTF8String(out);
  return out;
}

TEST(Charsets, AnselMarksOnEveryLetterReachThePages) {
  Workdir work;
  work.copyIn(testsupport::sourcePath("tests/data/ANSEL.ged"), "ANSEL.ged");
  // RINs 7 to 35 are the children whose places hold one mark on A to Z and a to z.
  const char32_t marks[] = {0x0309, 0x0300, 0x0301, 0x0302, 0x0303, 0x0304, 0x0306, 0x0307, 0x0308, 0x030C,
                            0x030A, 0xFE20, 0xFE21, 0x0315, 0x030B, 0x0310, 0x0327, 0x0328, 0x0323, 0x0324,
                            0x0325, 0x0333, 0x0332, 0x0326, 0x031C, 0x032E, 0xFE22, 0xFE23, 0x0313};
  for (std::size_t i = 0; i < std::size(marks); ++i) {
    int rin = 7 + static_cast<int>(i);
    SCOPED_TRACE(rin);
    testsupport::RunResult result = work.run({"-r", std::to_string(rin), "ANSEL.ged"});
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<std::string> rows = personOneRows(readFile(work.file("ped_001.html")));
    ASSERT_EQ(rows.size(), 7u);
    std::string expected[2];
    for (int small = 0; small < 2; ++small) {
      for (char letter = 'A'; letter <= 'Z'; ++letter) {
        icu::UnicodeString pair;
        pair.append(static_cast<UChar32>(letter + (small ? 'a' - 'A' : 0))).append(static_cast<UChar32>(marks[i]));
        expected[small] += nfc(pair);
      }
    }
    EXPECT_EQ(cellOf(rows[2], 8), expected[0]);
    EXPECT_EQ(cellOf(rows[6], 8), expected[1]);
  }
}

TEST(Charsets, AnselSpecialCharactersReachThePages) {
  Workdir work;
  work.copyIn(testsupport::sourcePath("tests/data/ANSEL.ged"), "ANSEL.ged");
  // Each place cut to its cell of 36 columns (a blank at the end is cut with the row's).
  const char* expected[][2] = {
      {"slash l - uppercase (\xC5\x81), slash o - u", "ligature ae - uppercase (\xC3\x86), ligatur"},
      {"patent mark (\xC2\xAE), plus-or-minus (\xC2\xB1),", "alif (\xCA\xBC), ayn (\xCA\xBB), slash l - lowerca"},
      {"thorn - lowercase (\xC3\xBE), ligature ae -", "dotless i - lowercase (\xC4\xB1), british p"},
      {"degree sign (\xC2\xB0), script l (\xE2\x84\x93), phono", "musical sharp (\xE2\x99\xAF), inverted question"},
  };
  for (int child = 0; child < 4; ++child) {
    SCOPED_TRACE(child);
    testsupport::RunResult result = work.run({"-r", std::to_string(3 + child), "ANSEL.ged"});
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<std::string> rows = personOneRows(readFile(work.file("ped_001.html")));
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(cellOf(rows[2], 8), expected[child][0]);
    EXPECT_EQ(cellOf(rows[6], 8), expected[child][1]);
  }
}

// One person in each declared set: the name, the birth date and place, and
// the index line, as UTF-8.
TEST(Charsets, CodePagesBecomeUtf8) {
  struct Case {
    const char* declared;
    std::string name, date, place;  // in the set
    std::string first, surname, shownDate, shownPlace;  // in UTF-8
  } cases[] = {
      {"ANSI", "Ren\xE9 /M\xFCller/", "1 JAN 1900 \x80", "K\xF6ln, \x93" "Dom\x94 \x81",
       "Ren\xC3\xA9", "M\xC3\xBCller", "1 JAN 1900 \xE2\x82\xAC", "K\xC3\xB6ln, \xE2\x80\x9C" "Dom\xE2\x80\x9D \x81"},
      {"IBMPC", "Jean /Fr\x82mont/", "ABT 1813", "Savannah \xC9\xCD\xBB \x9C",
       "Jean", "Fr\xC3\xA9mont", "ABT 1813", "Savannah \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 \xC2\xA3"},
      {"MACINTOSH", "Andr\x8E /\x85sterberg/", "1850", "Z\x9Frich \xA5",
       "Andr\xC3\xA9", "\xC3\x96sterberg", "1850", "Z\xC3\xBCrich \xE2\x80\xA2"},
      {"CP850", "Ana /Pe\xA4" "a/", "1900", "M\xA0laga \xD0",
       "Ana", "Pe\xC3\xB1" "a", "1900", "M\xC3\xA1laga \xC3\xB0"},
      {"ISO-8859-1", "Jos\xE9 /N\xFA\xF1" "ez/", "1901", "Le\xF3n",
       "Jos\xC3\xA9", "N\xC3\xBA\xC3\xB1" "ez", "1901", "Le\xC3\xB3n"},
      {"UTF-8", "Jos\xC3\xA9 /N\xC3\xBA\xC3\xB1" "ez/", "1901", "Le\xF3n",  // undeclared bytes stay
       "Jos\xC3\xA9", "N\xC3\xBA\xC3\xB1" "ez", "1901", "Le\xF3n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declared);
    Workdir work;
    writeFile(work.file("tree.ged"), std::string("0 HEAD\n1 CHAR ") + c.declared + "\n0 @I1@ INDI\n1 NAME " + c.name +
                                         "\n1 SEX M\n1 BIRT\n2 DATE " + c.date + "\n2 PLAC " + c.place +
                                         "\n0 TRLR\n");
    testsupport::RunResult result = work.run({"tree.ged"});
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<std::string> rows = personOneRows(readFile(work.file("ped_001.html")));
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(cellOf(rows[0], 2), c.first + " " + c.surname);
    EXPECT_EQ(cellOf(rows[1], 8), c.shownDate);
    EXPECT_EQ(cellOf(rows[2], 8), c.shownPlace);
    std::string index = readFile(work.file("ped_ndx.html"));
    std::string name = c.surname + " " + c.first;
    std::string date = c.shownDate;
    EXPECT_TRUE(e2e::contains(index, ">" + name + std::string(32 - text::textColumns(name), ' ') + "</A>     1 " +
                                         std::string(14 - text::textColumns(date), ' ') + date + " " +
                                         std::string(14, ' ') + "\n"))
        << index;
    EXPECT_TRUE(e2e::contains(result.out, " " + c.first + " " + c.surname + "\r"));
  }
}

}  // namespace
