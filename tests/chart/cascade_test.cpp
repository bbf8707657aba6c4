// The cascade of charts for whole GEDCOM files, run as the driver runs it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "cascade_helper.h"
#include "chart/assembly.h"
#include "chart/bookkeeping.h"
#include "chart/chart_state.h"
#include "chart/name_index.h"
#include "chart/settings.h"
#include "platform/file_names.h"
#include "platform/page_writer.h"
#include "support/test_support.h"

namespace {

using charttest::chartRows;
using charttest::Family;
using charttest::Person;
using charttest::splitLines;
using testsupport::fileExists;
using testsupport::readFile;

std::string link(const char* prefix, int chart, const std::string& name) {
  char text[200];
  std::snprintf(text, sizeof text, "<A HREF = \"%s_%3.3d.html#p01n01\">%s -></A>", prefix, chart, name.c_str());
  return text;
}

std::string trimmedTemplate(int row) {
  std::string text = charttest::templateRow(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text.empty() ? " " : text;
}

// Name row of `position` as drawn: the template's text up to the name column, then `text`.
std::string nameRow(int position, const std::string& text) {
  const chart::ChartSlot& slot = chart::chartSlot(position);
  return charttest::templateRow(slot.row).substr(0, slot.column) + text;
}

std::string pedigreeName(int k) { return "Given" + std::to_string(k) + " Line" + std::to_string(k); }

class Cascade : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  testsupport::ScopedChdir here{dir.path()};

  void SetUp() override {
    chart::resetSettings();
    charttest::writeFrames();
  }

  void writePedigree(int generations, const std::string& name = "tree.ged") {
    std::vector<Person> people;
    std::vector<Family> families;
    charttest::completePedigree(generations, people, families);
    testsupport::writeFile(name, charttest::gedcomText(people, families));
  }

  // Runs the charts and the index page with standard output captured.
  int run(const std::vector<std::string>& files = {"tree.ged"}) {
    testing::internal::CaptureStdout();
    int status = charttest::runCascade(files);
    console = testing::internal::GetCapturedStdout();
    return status;
  }

  std::vector<std::string> page(const char* prefix, int chart) {
    return chartRows(readFile(platform::chartPageName(prefix, chart)));
  }

  std::vector<std::string> indexEntries(const char* name = "ped_ndx.html") {
    std::vector<std::string> lines = splitLines(readFile(name));
    EXPECT_EQ(lines.front(), "<HTML><BODY><PRE>");
    EXPECT_EQ(lines.back(), "</PRE></BODY></HTML>");
    return std::vector<std::string>(lines.begin() + 1, lines.end() - 1);
  }

  std::string console;
};

TEST_F(Cascade, CompletePedigreeCascadesBreadthFirst) {
  writePedigree(8);
  EXPECT_EQ(run(), 0);
  // Start chart: positions 8 to 15 link to charts 2 to 9 in order.
  std::vector<std::string> start = page("ped", 1);
  for (int position = 8; position <= 15; ++position) {
    EXPECT_EQ(start[chart::chartSlot(position).row], nameRow(position, link("ped", position - 6, pedigreeName(position))));
  }
  EXPECT_EQ(start[51], "  " + pedigreeName(1));
  // Chart 2 is person 8's, with the spouse chosen on the start chart (position 9).
  std::vector<std::string> second = page("ped", 2);
  EXPECT_EQ(second[51], "  " + pedigreeName(8));
  EXPECT_EQ(second[59], "  |Spouse: " + pedigreeName(9));
  // Its own fourth generation (people 64 to 71) links on from chart 10.
  for (int position = 8; position <= 15; ++position) {
    EXPECT_EQ(second[chart::chartSlot(position).row],
              nameRow(position, link("ped", position + 2, pedigreeName(56 + position))));
  }
  EXPECT_EQ(page("ped", 3)[chart::chartSlot(8).row], nameRow(8, link("ped", 18, pedigreeName(72))));
  // Chart 10 shows person 64 and the parents 128 and 129, and links nowhere.
  std::vector<std::string> tenth = page("ped", 10);
  EXPECT_EQ(tenth[51], "  " + pedigreeName(64));
  EXPECT_EQ(tenth[23], "  ______" + pedigreeName(128));
  EXPECT_EQ(tenth[83], "  |_____" + pedigreeName(129));
  EXPECT_EQ(tenth[1], trimmedTemplate(1));
  EXPECT_TRUE(fileExists("ped_073.html"));
  EXPECT_FALSE(fileExists("ped_074.html"));
  // Charts are made in number order, each page closed by its trailer after the form feed.
  std::size_t last = 0;
  for (int chartNumber = 1; chartNumber <= 73; ++chartNumber) {
    char progress[40];
    std::snprintf(progress, sizeof progress, "Chart %3.3d Position 01 ", chartNumber);
    std::size_t at = console.find(progress);
    ASSERT_NE(at, std::string::npos) << chartNumber;
    EXPECT_GT(at, last);
    last = at;
    std::vector<std::string> lines = splitLines(readFile(platform::chartPageName("ped", chartNumber)));
    ASSERT_EQ(lines.size(), 112u);
    EXPECT_EQ(lines[110], "\f</PRE>");
    EXPECT_EQ(lines[111], "</BODY></HTML>");
  }
  // One index line per drawing in full: 15 on each of charts 1 to 9, 3 on each of the 64 others.
  std::vector<std::string> entries = indexEntries();
  EXPECT_EQ(entries.size(), 15u * 9 + 3u * 64);
  EXPECT_EQ(chart::chartRun().nextChart, 74);
  EXPECT_EQ(chart::settings().continuingChart, 2);  // the option as it was given
  EXPECT_FALSE(fileExists("index.$$$"));
  EXPECT_FALSE(fileExists("temp2.$$$"));
  EXPECT_FALSE(fileExists("rin_file.$$$"));
  EXPECT_FALSE(fileExists("contfile.$$$"));
}

TEST_F(Cascade, PersonOneOfAContinuationChartHasTwoIndexEntries) {
  writePedigree(5);
  EXPECT_EQ(run(), 0);
  std::vector<std::string> entries = indexEntries();
  int found = 0;
  for (const std::string& entry : entries) {
    if (entry.find(">Line8 Given8 ") != std::string::npos) {
      ++found;
      EXPECT_TRUE(entry.rfind("<A HREF = \"ped_001.html#p01n08\">", 0) == 0 ||
                  entry.rfind("<A HREF = \"ped_002.html#p01n01\">", 0) == 0)
          << entry;
    }
  }
  EXPECT_EQ(found, 2);
}

TEST_F(Cascade, GenerationLimitNine) {
  writePedigree(8);
  chart::settingsToSet().maxGenerations = 9;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(page("ped", 1)[1], nameRow(8, link("ped", 2, pedigreeName(8))));
  // Charts of generation 9 are not queued: no link, the name as drawn, no number used.
  std::vector<std::string> second = page("ped", 2);
  for (int position = 8; position <= 15; ++position) {
    EXPECT_EQ(second[chart::chartSlot(position).row], nameRow(position, pedigreeName(56 + position)));
  }
  EXPECT_TRUE(fileExists("ped_009.html"));
  EXPECT_FALSE(fileExists("ped_010.html"));
  EXPECT_EQ(chart::chartRun().nextChart, 10);
}

TEST_F(Cascade, GenerationLimitFiveWritesTheStartPageOnly) {
  writePedigree(6);
  chart::settingsToSet().maxGenerations = 5;
  EXPECT_EQ(run(), 0);
  std::vector<std::string> start = page("ped", 1);
  for (int position = 8; position <= 15; ++position) {
    EXPECT_EQ(start[chart::chartSlot(position).row], nameRow(position, pedigreeName(position)));
  }
  EXPECT_FALSE(fileExists("ped_002.html"));
  EXPECT_EQ(indexEntries().size(), 15u);
}

TEST_F(Cascade, PrefixAndStartChartNumber) {
  writePedigree(8);
  std::snprintf(chart::settingsToSet().filePrefix, sizeof chart::settingsToSet().filePrefix, "fam");
  chart::settingsToSet().startChart = 10;
  EXPECT_EQ(run(), 0);
  std::vector<std::string> start = page("fam", 10);
  EXPECT_EQ(start[51], "  " + pedigreeName(1));
  EXPECT_EQ(start[1], nameRow(8, link("fam", 2, pedigreeName(8))));
  EXPECT_EQ(start[103], nameRow(15, link("fam", 9, pedigreeName(15))));
  // Continuation numbering passes over the start page's number.
  EXPECT_EQ(page("fam", 2)[1], nameRow(8, link("fam", 11, pedigreeName(64))));
  EXPECT_EQ(page("fam", 11)[51], "  " + pedigreeName(64));
  EXPECT_EQ(page("fam", 10)[51], "  " + pedigreeName(1));
  EXPECT_TRUE(fileExists("fam_074.html"));
  EXPECT_FALSE(fileExists("fam_075.html"));
  EXPECT_FALSE(fileExists("fam_001.html"));
  std::vector<std::string> entries = indexEntries("fam_ndx.html");
  EXPECT_EQ(entries.size(), 15u * 9 + 3u * 64);
  // The start person's entry points into the start page.
  bool found = false;
  for (const std::string& entry : entries) {
    if (entry.rfind("<A HREF = \"fam_010.html#p01n01\">Line1 Given1 ", 0) == 0) found = true;
  }
  EXPECT_TRUE(found);
}

// A start person or spouse who is no individual of the file ends the run
// before its start page, -r before -s.
TEST_F(Cascade, AStartPersonWhoIsNoIndividualEndsTheRunBeforeItsPage) {
  writePedigree(2);  // RINs 1 to 3
  struct Case {
    std::int32_t rin, spouse;
    const char* message;
  } cases[] = {
      {4, 0, "No individual 4 in tree.ged. Aborting\n"},   {0, 0, "No individual 0 in tree.ged. Aborting\n"},
      {-1, 9, "No individual -1 in tree.ged. Aborting\n"}, {3, 4, "No individual 4 in tree.ged. Aborting\n"},
      {1, -3, "No individual -3 in tree.ged. Aborting\n"},
  };
  for (const Case& c : cases) {
    chart::settingsToSet().startRin = c.rin;
    chart::settingsToSet().spouseRin = c.spouse;
    EXPECT_EXIT(
        {
          testing::internal::CaptureStdout();
          charttest::makeCharts({"tree.ged"});
        },
        ::testing::ExitedWithCode(255), std::string("^") + c.message + "$");
    EXPECT_FALSE(fileExists("ped_001.html"));
  }
}

TEST_F(Cascade, AFileWithoutIndividualsHasNoStartPerson) {
  testsupport::writeFile("tree.ged", charttest::gedcomText({}, {Family{.id = "F1"}}));
  EXPECT_EXIT(
      {
        testing::internal::CaptureStdout();
        charttest::makeCharts({"tree.ged"});
      },
      ::testing::ExitedWithCode(255), "^No individual 1 in tree.ged. Aborting\n$");
  EXPECT_FALSE(fileExists("ped_001.html"));
}

TEST_F(Cascade, LinkThatWouldPassTheRowEndKeepsItsMarkupWhole) {
  writePedigree(5);
  std::string prefix(79, 'p');
  std::snprintf(chart::settingsToSet().filePrefix, sizeof chart::settingsToSet().filePrefix, "%s", prefix.c_str());
  std::vector<Person> people;
  std::vector<Family> families;
  charttest::completePedigree(5, people, families);
  people[7].name = std::string(40, 'G') + " " + std::string(40, 'O') + " /" + std::string(45, 'S') + "/";
  testsupport::writeFile("tree.ged", charttest::gedcomText(people, families));
  EXPECT_EQ(run(), 0);
  // Columns 20 to 168 hold the link: its markup takes 115 of those 149
  // columns, so 34 characters of the name are shown.
  std::string row = std::string(14, ' ') + "______<A HREF = \"" + prefix + "_002.html#p01n01\">" +
                    std::string(34, 'G') + " -></A>";
  ASSERT_EQ(row.size(), 169u);
  EXPECT_EQ(page(prefix.c_str(), 1)[1], row);
}

TEST_F(Cascade, CrossReferenceAcrossCharts) {
  // Person 8 of the start chart has as father the man at position 12, who is
  // therefore a cross reference on chart 2, and his parents are not repeated there.
  std::vector<Person> people;
  std::vector<Family> families;
  charttest::completePedigree(5, people, families);
  // Person 12 becomes the father of person 8: family 8 gets husband I12.
  families[7].husband = "I12";
  people[11].fams = "F8";
  testsupport::writeFile("tree.ged", charttest::gedcomText(people, families));
  EXPECT_EQ(run(), 0);
  std::vector<std::string> start = page("ped", 1);
  EXPECT_EQ(start[1], nameRow(8, link("ped", 2, pedigreeName(8))));
  EXPECT_EQ(start[61], nameRow(12, link("ped", 6, pedigreeName(12))));
  std::vector<std::string> second = page("ped", 2);
  EXPECT_EQ(second[23], "  ______" + pedigreeName(12));
  EXPECT_EQ(second[25], "  |      bp.  This person is the same person");
  EXPECT_EQ(second[26], "  |      m.   <A HREF = \"ped_001.html#p01n12\">as no. 12 on chart no. 1</A>");
  EXPECT_EQ(second[24], trimmedTemplate(24));  // no birth date drawn
  EXPECT_EQ(second[9], trimmedTemplate(9));    // his parents are not shown here
  EXPECT_EQ(second[83], "  |_____" + pedigreeName(17));
  // No index line for the cross reference.
  for (const std::string& entry : indexEntries()) {
    EXPECT_FALSE(entry.rfind("<A HREF = \"ped_002.html#p01n02\">", 0) == 0) << entry;
  }
}

TEST_F(Cascade, CrossReferenceInTheFourthGenerationGetsNoLink) {
  // Person 9 of chart 2's fourth generation is already on the start chart;
  // its ancestors go on, but it gets no continuation link.
  std::vector<Person> people;
  std::vector<Family> families;
  charttest::completePedigree(8, people, families);
  // Chart 2 (person 8) has at its position 8 person 64; make that person 15,
  // who stands on the start chart at position 15.
  families[31].husband = "I15";  // family 32 is the parents of person 32
  testsupport::writeFile("tree.ged", charttest::gedcomText(people, families));
  EXPECT_EQ(run(), 0);
  std::vector<std::string> second = page("ped", 2);
  EXPECT_EQ(second[1], nameRow(8, pedigreeName(15)));
  EXPECT_EQ(second[4], charttest::templateRow(4).substr(0, 26) +
                           "<A HREF = \"ped_001.html#p01n15\">as no. 15 on chart no. 1</A>");
  // The next link of chart 2 takes the next number: 10 was not used.
  EXPECT_EQ(second[17], nameRow(9, link("ped", 10, pedigreeName(65))));
}

TEST_F(Cascade, PedigreeCollapseWithinOneChart) {
  // Person 10 is also the father of person 6, so he stands at positions 10 and 12.
  std::vector<Person> people;
  std::vector<Family> families;
  charttest::completePedigree(4, people, families);
  families[5].husband = "I10";
  testsupport::writeFile("tree.ged", charttest::gedcomText(people, families));
  EXPECT_EQ(run(), 0);
  std::vector<std::string> start = page("ped", 1);
  EXPECT_EQ(start[31], nameRow(10, pedigreeName(10)));
  EXPECT_EQ(start[61], nameRow(12, pedigreeName(10)));
  EXPECT_EQ(start[32].substr(26), "10 JAN 1800");  // the birth row, in full both times
  EXPECT_EQ(start[62].substr(26), "10 JAN 1800");
  int entries = 0;
  for (const std::string& entry : indexEntries()) entries += entry.find(">Line10 Given10 ") != std::string::npos;
  EXPECT_EQ(entries, 2);
}

TEST_F(Cascade, LaterPositionsPlacementRemains) {
  std::vector<Person> people;
  std::vector<Family> families;
  charttest::completePedigree(4, people, families);
  families[5].husband = "I10";
  charttest::OpenGedcom gedcom(people, families);
  chart::createPlacementFile();
  chart::createContinuationFile();
  chart::openNameIndexFile();
  chart::chartRun().currentChart = 4;
  std::string text;
  testing::internal::CaptureStdout();
  chart::makeChart(text, 1, 0);
  testing::internal::GetCapturedStdout();
  chart::closeNameIndexFile();
  chart::ChartPlacement entry;
  chart::readPlacement(entry, 10);
  EXPECT_EQ(entry.chart, 4);
  EXPECT_EQ(entry.positionIndex, 11);
  EXPECT_EQ(entry.placed, 1);
  chart::readPlacement(entry, 1);
  EXPECT_EQ(entry.positionIndex, 0);
  chart::readPlacement(entry, 9);  // nobody else stands at position 10
  EXPECT_EQ(entry.positionIndex, 8);
  EXPECT_EQ(chart::chartRun().chartsMade, 1);
  ASSERT_EQ(splitLines(text).size(), 109u);
  EXPECT_EQ(text.back(), '\f');
}

TEST_F(Cascade, TwoGedcomFilesInOneRun) {
  writePedigree(5, "first.ged");
  std::vector<Person> people = {Person{.id = "X1", .name = "Zed /Other/", .famc = "G1"},
                                Person{.id = "X2", .name = "Yan /Other/", .famc = "G2", .fams = "G1"},
                                Person{.id = "X3", .name = "Xia /Other/", .fams = "G2"}};
  std::vector<Family> families = {Family{.id = "G1", .husband = "X2", .children = {"X1"}},
                                  Family{.id = "G2", .husband = "X3", .children = {"X2"}}};
  testsupport::writeFile("second.ged", charttest::gedcomText(people, families));
  EXPECT_EQ(run({"first.ged", "second.ged"}), 0);
  EXPECT_EQ(page("ped", 1)[51], "  " + pedigreeName(1));
  // The first file used charts 1 to 9; the second file's start chart is 10.
  EXPECT_EQ(page("ped", 10)[51], "  Zed Other");
  EXPECT_FALSE(fileExists("ped_011.html"));
  std::vector<std::string> entries = indexEntries();
  EXPECT_EQ(entries.size(), 15u + 8u * 3u + 3u);
  EXPECT_EQ(entries.front().substr(0, 43), "<A HREF = \"ped_001.html#p01n01\">Line1 Given");
  EXPECT_EQ(entries[entries.size() - 3].substr(0, 43), "<A HREF = \"ped_010.html#p01n04\">Other Xia  ");
  EXPECT_EQ(entries.back().substr(0, 43), "<A HREF = \"ped_010.html#p01n01\">Other Zed  ");
}

TEST_F(Cascade, HtmlSafeNamesInLinksPagesAndIndex) {
  std::vector<Person> people;
  std::vector<Family> families;
  charttest::completePedigree(5, people, families);
  people[7].name = "Tom & <Jerry> /Cat&Mouse/";
  testsupport::writeFile("tree.ged", charttest::gedcomText(people, families));
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(page("ped", 1)[1], nameRow(8, link("ped", 2, "Tom &amp; &lt;Jerry&gt; Cat&amp;Mouse")));
  EXPECT_EQ(page("ped", 2)[51], "  Tom &amp; &lt;Jerry&gt; Cat&amp;Mouse");
  // The console shows the name as it stands in the file.
  EXPECT_NE(console.find("Chart 002 Position 01 " + std::string(9, ' ') + "Tom & <Jerry> Cat&Mouse\r"),
            std::string::npos);
  std::vector<std::string> entries = indexEntries();
  // "Cat&amp;Mouse Tom &amp; &lt;Jerry&gt;" shows 23 characters: 9 blanks pad it to 32.
  EXPECT_EQ(entries[0], "<A HREF = \"ped_001.html#p01n08\">Cat&amp;Mouse Tom &amp; &lt;Jerry&gt;" +
                            std::string(9, ' ') + "</A>     8     8 JAN 1800               ");
  EXPECT_EQ(entries[1].substr(0, 69), "<A HREF = \"ped_002.html#p01n01\">Cat&amp;Mouse Tom &amp; &lt;Jerry&gt;");
}

TEST_F(Cascade, ChartNumberPast2147483647EndsTheRun) {
  writePedigree(5);
  chart::settingsToSet().continuingChart = 2147483646;
  testing::internal::CaptureStdout();
  EXPECT_EXIT(charttest::makeCharts({"tree.ged"}), ::testing::ExitedWithCode(255),
              "^Chart number would pass 2147483647. Aborting\n$");
  testing::internal::GetCapturedStdout();
}

TEST_F(Cascade, LastChartNumberCanBeUsed) {
  writePedigree(4);
  std::vector<Person> people;
  std::vector<Family> families;
  charttest::completePedigree(5, people, families);
  // Only person 8 of the fourth generation has parents.
  for (int k = 9; k <= 15; ++k) people[k - 1].famc.clear();
  testsupport::writeFile("tree.ged", charttest::gedcomText(people, families));
  chart::settingsToSet().continuingChart = 2147483647;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(page("ped", 1)[1], nameRow(8, link("ped", 2147483647, pedigreeName(8))));
  EXPECT_EQ(page("ped", 2147483647)[51], "  " + pedigreeName(8));
}

// A pedigree of six generations whose records name people and families that
// do not exist: each decoding of such a record prints its message again.
std::string brokenPedigree() {
  std::string text = "0 HEAD\n1 CHAR ASCII\n";
  for (int k = 1; k < 64; ++k) {
    std::string n = std::to_string(k);
    text += "0 @I" + n + "@ INDI\n1 NAME Given" + n + " /Line" + n + "/\n1 SEX " +
            (k == 1 || k % 2 == 0 ? "M" : "F") + "\n1 BIRT\n2 DATE " + n + " JAN 1800\n";
    if (k < 32) text += "1 FAMC @F" + n + "@\n";
    text += k > 1 ? "1 FAMS @F" + std::to_string(k / 2) + "@\n" : "1 FAMS @F99@\n";
    if (k == 5 || k == 12) text += "1 FAMS @NOPE@\n";
  }
  for (int k = 1; k < 32; ++k) {
    std::string n = std::to_string(k);
    text += "0 @F" + n + "@ FAM\n1 HUSB @I" + (k == 6 ? std::string("999") : std::to_string(2 * k)) + "@\n1 WIFE @I" +
            std::to_string(2 * k + 1) + "@\n1 CHIL @I" + n + "@\n";
    if (k == 2) text += "1 CHIL @I777@\n";
    if (k == 9) text += "1 WIFE @Q1@\n";
  }
  return text + "0 TRLR\n";
}

TEST_F(Cascade, MessagesOfBrokenReferencesComeAsOftenAsTheRecordsAreRead) {
  testsupport::writeFile("tree.ged", brokenPedigree());
  testing::internal::CaptureStderr();
  EXPECT_EQ(run(), 0);
  std::string messages = testing::internal::GetCapturedStderr();
  const std::pair<const char*, char> letters[] = {{"Unable to find family record 1 FAMS @F99@", 'F'},
                                                   {"Unable to find child 1 CHIL @I777@", 'C'},
                                                   {"Unable to find family record 1 FAMS @NOPE@", 'N'},
                                                   {"Unable to find husband 1 HUSB @I999@", 'H'},
                                                   {"Unable to find wife 1 WIFE @Q1@", 'W'}};
  std::string sequence;
  for (const std::string& line : splitLines(messages)) {
    char letter = '?';
    for (const auto& [text, mark] : letters) {
      if (line == text) letter = mark;
    }
    sequence += letter;
  }
  // One letter per message in the order printed, as every chart position's
  // walk from person 1 reads the records on its way.
  EXPECT_EQ(sequence, "FFFFFFCFCNCFCNFCFFFFFCFCFCFCFCFCWFCNFCNFCNFCNFCNFCNFHFHFHFHFFFFFFWWWWWWWWWWWWWWWWWWH");
}

// Pages written by writer threads while the next charts are drawn are the
// pages the drawing thread writes itself, one after the other, and the
// console shows the same.
TEST_F(Cascade, PagesAndConsoleAreTheSameWithoutPageWriters) {
  testsupport::writeFile("tree.ged", brokenPedigree());
  std::vector<std::pair<std::string, std::string>> runs;
  for (std::size_t writers : {std::size_t{0}, platform::kPageWriters}) {
    SCOPED_TRACE(writers);
    // The cascade starts the writers only when none run: these are used.
    platform::startPageWriter(writers);
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(), 0);
    std::string messages = testing::internal::GetCapturedStderr();
    std::string pages;
    for (const std::string& name : testsupport::listDir(".")) {
      if (name.find(".html") != std::string::npos) pages += name + "\n" + readFile(name);
    }
    runs.emplace_back(console + messages, pages);
    for (const std::string& name : testsupport::listDir(".")) {
      if (name.find(".html") != std::string::npos) std::remove(name.c_str());
    }
  }
  EXPECT_NE(runs[0].first.find("Unable to find"), std::string::npos);
  EXPECT_TRUE(runs[0] == runs[1]);
}

}  // namespace
