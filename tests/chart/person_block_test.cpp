/*
 * Draws people from a small GEDCOM file onto the chart canvas and checks what placePerson leaves
 * behind: canvas rows, a progress line on the console and a line in the name index. It returns 1
 * for a person drawn in full and 0 for a cross reference to an earlier chart. Canvas, settings,
 * current chart and placement file are shared state, so the fixture prepares them before each of
 * its tests, and a test that draws again on a clean page calls initCanvas first. The tests at the
 * end call the index line and cell functions directly, without a GEDCOM file.
 */
#include "chart/person_block.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cascade_helper.h"
#include "chart/bookkeeping.h"
#include "chart/canvas.h"
#include "chart/chart_state.h"
#include "chart/fitting.h"
#include "chart/name_index.h"
#include "chart/settings.h"
#include "support/test_support.h"

namespace {

using charttest::Family;
using charttest::OpenGedcom;
using charttest::Person;

// The tests address people by RIN, which equals the number in the id because the records stand in
// this order. Add new people at the end, or the RINs used below shift. Several families in fams
// are separated by blanks.
std::vector<Person> people() {
  return {
      Person{.id = "I1", .name = "John Henry /Smith/", .sex = 'M', .birthDate = "1 JAN 1900",
             .birthPlace = "Boston, Suffolk, Massachusetts, ", .deathDate = "2 FEB 1970",
             .deathPlace = "Salem,", .famc = "F1", .fams = "F2"},
      Person{.id = "I2", .name = "Frank /Smith/", .sex = 'M', .birthDate = "3 MAR 1870",
             .birthPlace = "Dover", .deathDate = "4 APR 1940", .deathPlace = "Dover, Kent", .fams = "F1"},
      Person{.id = "I3", .name = "Ann /Jones/", .sex = 'F', .birthDate = "5 MAY 1875", .birthPlace = "York",
             .deathDate = "6 JUN 1950", .deathPlace = "Leeds", .fams = "F1"},
      Person{.id = "I4", .name = "Jane /Doe/", .sex = 'F', .fams = "F2"},
      Person{.id = "I5", .name = "Tom & Co <x> /Bar/", .sex = 'M', .birthDate = "ABT <1900",
             .birthPlace = "A & B", .fams = "F3"},
      Person{.id = "I6", .name = "Solo /Wed/", .sex = 'M', .fams = "F3"},
      // Three marriages; only the first family is without a dangling child.
      Person{.id = "I7", .name = "Hal /Thrice/", .sex = 'M', .fams = "F4 NOFAM F5 F6"},
      Person{.id = "I8", .name = "Una /First/", .sex = 'F', .fams = "F4"},
      Person{.id = "I9", .name = "Bea /Second/", .sex = 'F', .fams = "F5"},
      Person{.id = "I10", .name = "Cy /Third/", .sex = 'F', .fams = "F6"},
      Person{.id = "I11", .sex = 'F', .birthDate = "1 MAY 1801"},
      Person{.id = "I12", .name = "Gerald Rudolph /Ford/ Jr", .sex = 'M', .birthDate = "@#DJULIAN@ 11 FEB 1731/32",
             .deathDate = "BET 31 DEC 1997 AND 1 JAN 1998"},
  };
}

// F3 has no wife, which lets its husband match spouse RIN 0. The LOST children of F5 and F6 do not
// exist, so reading either family prints a message, and that shows which families were read.
std::vector<Family> families() {
  return {
      Family{.id = "F1", .husband = "I2", .wife = "I3", .children = {"I1"}, .marriageDate = "7 JUL 1895",
             .marriagePlace = "Church & Hall"},
      Family{.id = "F2", .husband = "I1", .wife = "I4", .marriageDate = "8 AUG 1925", .marriagePlace = "Reno"},
      Family{.id = "F3", .husband = "I6", .marriageDate = "9 SEP 1930", .marriagePlace = "Alone"},
      Family{.id = "F4", .husband = "I7", .wife = "I8", .marriageDate = "1 JAN 1901", .marriagePlace = "One"},
      Family{.id = "F5", .husband = "I7", .wife = "I9", .children = {"LOST5"}, .marriageDate = "2 FEB 1902",
             .marriagePlace = "Two"},
      Family{.id = "F6", .husband = "I7", .wife = "I10", .children = {"LOST6"}, .marriageDate = "3 MAR 1903",
             .marriagePlace = "Three"},
  };
}

class PersonBlock : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  testsupport::ScopedChdir here{dir.path()};
  // Built after dir and here, because members are constructed in the order of declaration; the
  // working directory is then already the temporary one.
  OpenGedcom gedcom{people(), families()};

  void SetUp() override {
    chart::resetSettings();
    // This number appears in the links and progress lines, as in "ped_001.html" and "Chart 001".
    chart::chartRun().currentChart = 1;
    chart::createPlacementFile();
    chart::openNameIndexFile();
    chart::initCanvas();
  }

  static gedcom::PersonRecord person(std::int32_t rin) {
    gedcom::PersonRecord record;
    gedcom::readPerson(rin, record);
    return record;
  }

  // Draws RIN `rin` at `position` with the spouse of RIN `spouse`; returns what placePerson did.
  static int draw(std::int32_t rin, int position, std::int32_t spouse) {
    // Spouse 0 means nobody: an empty record is passed and no RIN 0 is read.
    gedcom::PersonRecord spouseRecord = spouse ? person(spouse) : gedcom::PersonRecord{};
    testing::internal::CaptureStdout();
    // placePerson counts positions from 0, while the tests, links and progress lines count from 1.
    int result = chart::placePerson(person(rin), spouseRecord, position - 1, rin);
    progress = testing::internal::GetCapturedStdout();
    return result;
  }

  static std::string shown(int row) {
    std::string text = chart::canvas().rows[row];
    // For a row of blanks only, find_last_not_of gives npos, npos + 1 wraps to 0 and the text
    // becomes empty.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  // Closes the index file before reading it, so call this once, after the last draw of a test.
  static std::vector<std::string> indexLines() {
    chart::closeNameIndexFile();
    return charttest::splitLines(testsupport::readFile("index.$$$"));
  }

  // Holds the console output of the latest draw only.
  static inline std::string progress;
};

// The trailing comma and blank of both places are cut. The name has 16 characters and is
// right-aligned in 32 on the progress line, which ends in a carriage return. In the index the
// surname comes first, and the date of 10 characters gets four blanks of padding after the
// separating one.
TEST_F(PersonBlock, PersonOneInFullWithSpouseAndMarriage) {
  EXPECT_EQ(draw(1, 1, 4), 1);
  EXPECT_EQ(shown(51), "  John Henry Smith");
  EXPECT_EQ(shown(52), "   b.   1 JAN 1900");
  EXPECT_EQ(shown(53), "   bp.  Boston, Suffolk, Massachusetts");
  EXPECT_EQ(shown(54), "   m.   8 AUG 1925");
  EXPECT_EQ(shown(55), "   mp.  Reno");
  EXPECT_EQ(shown(56), "   d.   2 FEB 1970");
  EXPECT_EQ(shown(57), "   dp.  Salem");
  EXPECT_EQ(shown(59), "  |Spouse: Jane Doe");
  EXPECT_EQ(progress, "Chart 001 Position 01                 John Henry Smith\r");
  EXPECT_EQ(indexLines(), std::vector<std::string>{
                              "<A HREF = \"ped_001.html#p01n01\">Smith John Henry                </A>"
                              "     1     1 JAN 1900     2 FEB 1970"});
}

TEST_F(PersonBlock, ShowRinAppendsTheRinToNameAndSpouse) {
  chart::settingsToSet().showRin = 1;
  // The suffix counts toward the 32 columns of the progress line: "John Henry Smith-1" has 18
  // characters and so gets 14 blanks of padding.
  draw(1, 1, 4);
  EXPECT_EQ(shown(51), "  John Henry Smith-1");
  EXPECT_EQ(shown(59), "  |Spouse: Jane Doe-4");
  EXPECT_EQ(progress, "Chart 001 Position 01               John Henry Smith-1\r");
  // The index line carries the name without the RIN suffix.
  EXPECT_NE(indexLines()[0].find(">Smith John Henry  "), std::string::npos);
}

TEST_F(PersonBlock, MarriageOnlyWithTheMatchingPartner) {
  // Spouse RIN 0: John's family has a wife, so no marriage data and no spouse line.
  draw(1, 1, 0);
  EXPECT_EQ(shown(54), "   m.");
  EXPECT_EQ(shown(55), "   mp.");
  EXPECT_EQ(shown(59), "  |Spouse:");
  // A father shown beside another woman than his wife of record.
  chart::initCanvas();
  // Frank's family F1 names RIN 3 as wife, so beside RIN 4 the marriage row keeps just its label.
  draw(2, 2, 4);
  EXPECT_EQ(shown(26), "  |      m.");
  chart::initCanvas();
  draw(2, 2, 3);
  EXPECT_EQ(shown(23), "  ______Frank Smith");
  EXPECT_EQ(shown(24), "  |      b.   3 MAR 1870");
  EXPECT_EQ(shown(25), "  |      bp.  Dover");
  EXPECT_EQ(shown(26), "  |      m.   7 JUL 1895");
  EXPECT_EQ(shown(27), "  |      mp.  Church &amp; Hall");
  EXPECT_EQ(shown(28), "  |      d.   4 APR 1940");
  EXPECT_EQ(shown(29), "  |      dp.  Dover, Kent");
}

// The marriage shown is that of the first family whose partner is the spouse;
// the families are read in record order up to it, with their messages, and
// none after it.
TEST_F(PersonBlock, MarriageOfTheCoupleAmongSeveralFamilies) {
  const std::string lost5 = "Unable to find child 1 CHIL @LOST5@\n", lost6 = "Unable to find child 1 CHIL @LOST6@\n";
  // Spouse 9 is found in F5, after F4 was read without a message, so only LOST5 is reported.
  // Spouse 4 is married to somebody else: all three families are read, both messages appear and
  // the marriage rows stay empty.
  struct Case {
    std::int32_t spouse;
    const char* date;
    const char* place;
    std::string messages;
  } cases[] = {
      {8, "   m.   1 JAN 1901", "   mp.  One", ""},
      {9, "   m.   2 FEB 1902", "   mp.  Two", lost5},
      {10, "   m.   3 MAR 1903", "   mp.  Three", lost5 + lost6},
      {4, "   m.", "   mp.", lost5 + lost6},
  };
  for (const Case& c : cases) {
    // Without a fresh canvas, a marriage drawn for the previous case could pass for the result of
    // this one.
    chart::initCanvas();
    // Reading Hal's record already reports the unknown family NOFAM. That message is captured
    // apart, so that the second capture holds only what placePerson prints.
    testing::internal::CaptureStderr();
    gedcom::PersonRecord spouse = person(c.spouse);
    gedcom::PersonRecord hal = person(7);
    std::string decoding = testing::internal::GetCapturedStderr();
    EXPECT_EQ(decoding, "Unable to find family record 1 FAMS @NOFAM@\n");
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    // Called directly and not through draw, which would read both records again and mix the NOFAM
    // message into the captured output.
    chart::placePerson(hal, spouse, 0, 7);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.messages) << c.spouse;
    EXPECT_EQ(shown(54), c.date) << c.spouse;
    EXPECT_EQ(shown(55), c.place) << c.spouse;
  }
}

// F3 has a husband and no wife, so the partner on record is 0 and equals the spouse passed. John's
// family in the test above has a wife, and there the same 0 does not match.
TEST_F(PersonBlock, NoPartnerOnRecordMatchesSpouseZero) {
  draw(6, 1, 0);
  EXPECT_EQ(shown(54), "   m.   9 SEP 1930");
  EXPECT_EQ(shown(55), "   mp.  Alone");
}

// Her husband of record is passed, so the marriage is not missing for want of a match: position 3
// has five rows, 83 to 87, and the death follows the birth place directly. The father at position
// 2 has seven, 23 to 29.
TEST_F(PersonBlock, MotherHasNoMarriageRows) {
  EXPECT_EQ(draw(3, 3, 2), 1);
  EXPECT_EQ(shown(83), "  |_____Ann Jones");
  EXPECT_EQ(shown(84), "         b.   5 MAY 1875");
  EXPECT_EQ(shown(85), "         bp.  York");
  EXPECT_EQ(shown(86), "         d.   6 JUN 1950");
  EXPECT_EQ(shown(87), "         dp.  Leeds");
}

TEST_F(PersonBlock, CrossReferenceToTheEarlierChart) {
  // RIN 5 is recorded at position 8 counted from 0 on chart 2, which the link shows as no. 9.
  chart::writePlacement(chart::ChartPlacement{2, 8, 1}, 5);
  EXPECT_EQ(draw(5, 5, 0), 0);
  EXPECT_EQ(shown(39), "  |     |_____Tom &amp; Co &lt;x&gt; Bar");
  // The birth row stays empty although this person has a birth date, since the cross reference
  // replaces the facts. The name is written with entities on the canvas, but the progress line
  // below keeps the plain characters.
  EXPECT_EQ(shown(40), "  |            b.");
  EXPECT_EQ(shown(41), "  |            bp.  This person is the same person");
  EXPECT_EQ(shown(42), "  |            d.   <A HREF = \"ped_002.html#p01n09\">as no. 9 on chart no. 2</A>");
  EXPECT_EQ(progress, "Chart 001 Position 05                 Tom & Co <x> Bar\r");
  EXPECT_TRUE(indexLines().empty());
}

// Found by fuzzing: with the longest prefix and a chart number of six
// characters the link reached past the row end and lost its closing '>'.
TEST_F(PersonBlock, CrossReferenceThatWouldPassTheRowEndKeepsItsMarkupWhole) {
  std::string prefix(79, 'p');
  std::snprintf(chart::settingsToSet().filePrefix, sizeof chart::settingsToSet().filePrefix, "%s", prefix.c_str());
  // The full text "as no. 15 on chart no. -32768" has 29 characters, one more than fits, so only
  // the final 8 is lost and "</A>" stays whole.
  chart::writePlacement(chart::ChartPlacement{-32768, 14, 1}, 5);
  EXPECT_EQ(draw(5, 8, 0), 0);
  // Columns 26 to 168 hold the link: its markup takes 115 of those 143
  // columns, so 28 characters of its text are shown.
  std::string row = charttest::templateRow(4).substr(0, 26) + "<A HREF = \"" + prefix +
                    "_-32768.html#p01n15\">as no. 15 on chart no. -3276</A>";
  ASSERT_EQ(row.size(), 169u);
  // Compares the row untrimmed, so anything written after column 168 would show.
  EXPECT_EQ(std::string(chart::canvas().rows[4]), row);
}

// A later chart can begin with somebody who already stands on an earlier one, so the first
// position is never turned into a cross reference, even when a placement is found.
TEST_F(PersonBlock, PersonOneIsDrawnInFullEvenWhenPlaced) {
  chart::writePlacement(chart::ChartPlacement{1, 7, 1}, 1);
  EXPECT_EQ(draw(1, 1, 4), 1);
  EXPECT_EQ(indexLines().size(), 1u);
}

TEST_F(PersonBlock, GedcomTextIsMadeHtmlSafe) {
  // A number other than the fixture's 1 shows that the index link follows the current chart.
  chart::chartRun().currentChart = 3;
  draw(5, 9, 0);
  EXPECT_EQ(shown(17), "        |     |_____Tom &amp; Co &lt;x&gt; Bar");
  EXPECT_EQ(shown(18), "        |            b.   ABT &lt;1900");
  EXPECT_EQ(shown(19), "        |            bp.  A &amp; B");
  // Padding counts shown characters and not bytes: "Bar Tom & Co <x>" is 16 columns wide and gets
  // 16 blanks, although its entities make it 26 bytes long.
  EXPECT_EQ(indexLines(), std::vector<std::string>{
                              "<A HREF = \"ped_003.html#p01n09\">Bar Tom &amp; Co &lt;x&gt;                </A>"
                              "     5      ABT &lt;1900               "});
}

// RIN 11 has no name line. The same text stands in for the name as spouse, on the chart, on the
// console and in the index.
TEST_F(PersonBlock, APersonWithoutANameIsCalledSo) {
  EXPECT_EQ(draw(1, 1, 11), 1);
  EXPECT_EQ(shown(59), "  |Spouse: (no name)");
  chart::initCanvas();
  EXPECT_EQ(draw(11, 3, 0), 1);
  EXPECT_EQ(shown(83), "  |_____(no name)");
  EXPECT_EQ(progress, "Chart 001 Position 03                        (no name)\r");
  std::vector<std::string> lines = indexLines();
  ASSERT_EQ(lines.size(), 2u);
  // John's line was written first and a spouse gets none, so the nameless person's own line is the
  // second.
  EXPECT_EQ(lines[1], "<A HREF = \"ped_001.html#p01n03\">(no name)                       </A>"
                      "    11     1 MAY 1801               ");
}

// The suffix follows the name everywhere; dates keep up to 36 columns, and a
// date longer than 14 takes its room in the index line.
TEST_F(PersonBlock, SuffixesAndLongDates) {
  chart::settingsToSet().showRin = 1;
  // He is passed as his own spouse, so one record tests the suffix both on the name row and on the
  // spouse row. The RIN comes after "Jr".
  EXPECT_EQ(draw(12, 1, 12), 1);
  EXPECT_EQ(shown(51), "  Gerald Rudolph Ford Jr-12");
  EXPECT_EQ(shown(52), "   b.   11 FEB 1731/32 (Julian)");
  EXPECT_EQ(shown(56), "   d.   BET 31 DEC 1997 AND 1 JAN 1998");
  EXPECT_EQ(shown(59), "  |Spouse: Gerald Rudolph Ford Jr-12");
  EXPECT_EQ(progress, "Chart 001 Position 01        Gerald Rudolph Ford Jr-12\r");
  // The dates are 23 and 30 characters long, more than the 14 columns, so each follows a single
  // blank and nothing is cut. "Jr" goes behind the given names here.
  EXPECT_EQ(indexLines(), std::vector<std::string>{
                              "<A HREF = \"ped_001.html#p01n01\">Ford Gerald Rudolph Jr          </A>"
                              "    12 11 FEB 1731/32 (Julian) BET 31 DEC 1997 AND 1 JAN 1998"});
}

TEST(IndexLine, NameIsCutAndPaddedTo32CharactersAndNoEntityIsSplit) {
  chart::resetSettings();
  chart::chartRun().currentChart = 1234;
  gedcom::PersonRecord person{};
  // These are 33 characters, 31 letters and two "&". The cut at 32 is made before the entities are
  // counted, so one "&" remains and is written whole as "&amp;".
  std::strcpy(person.surname, "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE&&");
  std::string line = chart::startIndexLine(person, 15, 42);
  EXPECT_EQ(line, "<A HREF = \"ped_1234.html#p01n15\">ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE&amp;</A>    42");
  std::strcpy(person.surname, "Short");
  // A RIN wider than five digits is not cut; it pushes the rest of the line to the right.
  EXPECT_EQ(chart::startIndexLine(person, 1, 123456),
            "<A HREF = \"ped_1234.html#p01n01\">Short                           </A> 123456");
}

// One separating blank comes before the 14 columns. "A&B" is three columns wide, so 1 + 11 blanks
// precede it, and an empty date gives 15 blanks. The last date has 19 characters and keeps even
// its trailing blank.
TEST(IndexLine, DatesAreRightAlignedIn14Characters) {
  std::string line;
  // The date is added to the end of the line, so the line is cleared before each further case.
  chart::appendIndexDate(line, "A&B");
  EXPECT_EQ(line, std::string(12, ' ') + "A&amp;B");
  line.clear();
  chart::appendIndexDate(line, "");
  EXPECT_EQ(line, std::string(15, ' '));
  line.clear();
  chart::appendIndexDate(line, "BET 1 JAN 1900 AND ");
  EXPECT_EQ(line, " BET 1 JAN 1900 AND ");
}

// The longest prefix and chart number, and both dates of 36 four-byte
// characters: the line stays within the longest the sort holds as one record.
TEST(IndexLine, DatesOf36FourByteCharactersStayWhole) {
  chart::resetSettings();
  std::snprintf(chart::settingsToSet().filePrefix, sizeof chart::settingsToSet().filePrefix, "%s",
                std::string(79, 'p').c_str());
  chart::chartRun().currentChart = -32768;
  gedcom::PersonRecord person{};
  // 40 characters are cut to 32, which become 160 bytes as entities.
  std::strcpy(person.surname, std::string(40, '&').c_str());
  std::string date;
  for (int i = 0; i < 36; ++i) date += "\xF0\x90\x80\x80";  // U+10000, one column
  std::string line = chart::startIndexLine(person, 15, INT32_MIN);
  chart::appendIndexDate(line, date.c_str());
  chart::appendIndexDate(line, date.c_str());
  EXPECT_TRUE(line.ends_with("</A> -2147483648 " + date + " " + date));
  EXPECT_LE(line.size(), chart::kLongestIndexLine);
  // Settings are shared by the whole process; without this the long prefix would stay in force for
  // tests that do not reset them.
  chart::resetSettings();
}

TEST(NameCell, LongNamesAreCutAt36) {
  chart::initCanvas();
  std::string name(40, 'n');
  chart::writeCellText(1, 20, name.c_str());
  // The name fills columns 20 to 55. The 37th character compared is column 56, which must still be
  // blank.
  EXPECT_EQ(std::string(chart::canvas().rows[1]).substr(20, 37), std::string(36, 'n') + " ");
}

}  // namespace
