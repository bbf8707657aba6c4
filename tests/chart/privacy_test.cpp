#include "chart/privacy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "cascade_helper.h"
#include "chart/settings.h"
#include "support/test_support.h"

namespace {

using charttest::GedcomText;
using charttest::OpenGedcom;

TEST(YearOfDate, IsTheLargestNumberNotAfterASlash) {
  struct Case {
    const char* date;
    std::optional<std::int64_t> year;
  } cases[] = {
      {"12 JAN 1900", 1900},
      {"BET 1900 AND 1950", 1950},
      {"1731/32", 1731},
      {"@#DJULIAN@ 11 FEB 1731/32", 1731},
      {"ABT 0050", 50},
      {"1/2/1900", 1},
      {"FROM 1700 TO 1750/51", 1750},
      {"/1999", std::nullopt},
      {"ABT", std::nullopt},
      {"", std::nullopt},
      {"5 BC", 5},
      {"0", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(chart::yearOfDate(c.date), c.year) << c.date;
  // Digits beyond 64 bits stay a year beyond every limit.
  EXPECT_GT(*chart::yearOfDate("ABT 999999999999999999999999"), 1000000);
}

TEST(YearOfSourceDateEpoch, TakesOnlyPlainDigitsUpToTheYear9999) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> year;
  } cases[] = {
      {"0", 1970},
      {"1735689599", 2024},  // 2024-12-31 23:59:59
      {"1735689600", 2025},
      {"000001735689600", 2025},
      {"253402300799", 9999},
      {"253402300800", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {" 1735689600", std::nullopt},
      {"1735689600 ", std::nullopt},
      {"+1735689600", std::nullopt},
      {"-1", std::nullopt},
      {"17e8", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(chart::yearOfSourceDateEpoch(c.text), c.year) << "\"" << c.text << "\"";
  EXPECT_EQ(chart::yearOfSourceDateEpoch(nullptr), std::nullopt);
}

// The facts of a record given as its lines after the level-0 line.
chart::LifeFacts factsOf(const std::string& record) {
  chart::LifeFactsReader reader;
  for (const std::string& line : charttest::splitLines(record)) reader.line(line.data(), line.data() + line.size());
  return reader.facts();
}

TEST(LifeFacts, ComeFromTheLinesThatCount) {
  struct Case {
    const char* record;
    bool death;
    bool withheld;
    std::optional<std::int64_t> earliest;
  } cases[] = {
      {"1 NAME A /B/\n1 BIRT\n2 DATE 1900", false, false, 1900},
      {"1 DEAT Y", true, false, std::nullopt},
      {"1 DEAT", true, false, std::nullopt},
      {"1 BURI\n2 PLAC Yard", true, false, std::nullopt},
      {"1 CREM", true, false, std::nullopt},
      {"1 CHR\n2 PLAC Church\n2 DATE 1801", false, false, 1801},
      {"1 BAPM\n2 DATE 3 MAY 1802", false, false, 1802},
      {"1 DEAT\n2 DATE 1990\n1 BIRT\n2 DATE BET 1900 AND 1950\n1 BURI\n2 DATE 1991", true, false, 1950},
      // Only level-2 DATEs of those events, before the next line of level 1.
      {"1 BIRT\n2 PLAC A\n3 DATE 1700", false, false, std::nullopt},
      {"1 RESI\n2 DATE 1700\n1 EVEN\n2 DATE 1701", false, false, std::nullopt},
      {"1 BIRT\n1 NOTE x\n2 DATE 1700", false, false, std::nullopt},
      {"1 _CREM\n2 DATE 1700\n1 BAPL\n2 DATE 1701", false, false, std::nullopt},
      // Tags as the record decoder takes them: "DE" is DEAT, "D" is DATE.
      {"1 DE\n2 D 1650", true, false, 1650},
      {"1 BIRT\n2 DATE ABT\n2 DATE 1731/32", false, false, 1731},
      {"1 RESN confidential", false, true, std::nullopt},
      {"1 RESN Privacy", false, true, std::nullopt},
      {"1 RESN locked", false, false, std::nullopt},
      {"1 RESN CONFIDENTIAL, LOCKED", false, true, std::nullopt},
      {"1 BIRT\n2 RESN privacy", false, false, std::nullopt},
      // The record ends at a level-0 line or a line without a level.
      {"1 SEX M\n0 @I2@ INDI\n1 DEAT", false, false, std::nullopt},
      {"1 SEX M\nwrapped text\n1 DEAT", false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    chart::LifeFacts facts = factsOf(c.record);
    EXPECT_EQ(facts.deathRecorded, c.death) << c.record;
    EXPECT_EQ(facts.withheld, c.withheld) << c.record;
    EXPECT_EQ(facts.earliestYear, c.earliest) << c.record;
  }
}

// Records of people: cross-reference, lines, FAMC family. Families: id, husband, wife.
struct Individual {
  std::string id;
  std::string lines;
  std::string famc;
};
struct Couple {
  std::string id;
  std::string husband;
  std::string wife;
};

std::string treeText(const std::vector<Individual>& people, const std::vector<Couple>& families) {
  std::string text = "0 HEAD\n1 CHAR ASCII\n";
  for (const Individual& p : people) {
    text += "0 @" + p.id + "@ INDI\n1 NAME " + p.id + " /Test/\n" + p.lines;
    if (!p.famc.empty()) text += "1 FAMC @" + p.famc + "@\n";
  }
  for (const Couple& f : families) {
    text += "0 @" + f.id + "@ FAM\n";
    if (!f.husband.empty()) text += "1 HUSB @" + f.husband + "@\n";
    if (!f.wife.empty()) text += "1 WIFE @" + f.wife + "@\n";
  }
  return text + "0 TRLR\n";
}

// The current year is 2025 and -P 100: dates up to 1925 are long ago.
class Privacy : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* value = std::getenv("SOURCE_DATE_EPOCH")) saved_ = value;
    setenv("SOURCE_DATE_EPOCH", "1735689600", 1);
    chart::resetSettings();
    chart::settingsToSet().privateYears = 100;
  }
  void TearDown() override {
    if (saved_) {
      setenv("SOURCE_DATE_EPOCH", saved_->c_str(), 1);
    } else {
      unsetenv("SOURCE_DATE_EPOCH");
    }
    chart::resetSettings();
  }

  // The RINs from 1 to `last` drawn as "Living" after judging the pedigree of RIN 1.
  static std::vector<int> livingOf(int last) {
    chart::judgePedigree(1);
    std::vector<int> living;
    for (int rin = 1; rin <= last; ++rin) {
      if (chart::drawnAsLiving(rin)) living.push_back(rin);
    }
    return living;
  }

  testsupport::TempDir dir;
  testsupport::ScopedChdir here{dir.path()};
  std::optional<std::string> saved_;
};

// X (RIN 4) is the father of both parents of the start person; only the way
// through the parent born in 1900 makes X and X's father dead, whichever way
// is followed first.
TEST_F(Privacy, EveryWayToAnAncestorCounts) {
  for (bool datedParentIsFather : {false, true}) {
    SCOPED_TRACE(datedParentIsFather);
    OpenGedcom gedcom(GedcomText{treeText(
        {
            {"I1", "1 BIRT\n2 DATE 2000\n", "F1"},
            {"I2", "", "F2"},
            {"I3", "1 BIRT\n2 DATE 1900\n", "F3"},
            {"I4", "", "F4"},
            {"I5", "", ""},
            {"I6", "", ""},
            {"I7", "", ""},
        },
        {
            datedParentIsFather ? Couple{"F1", "I3", "I2"} : Couple{"F1", "I2", "I3"},
            {"F2", "I4", "I5"},
            {"F3", "I4", "I6"},
            {"F4", "I7", ""},
        })});
    EXPECT_EQ(livingOf(7), (std::vector<int>{1, 2, 5}));
    // Alone, X's record says nothing.
    EXPECT_TRUE(chart::drawnAsLivingByOwnRecord(4));
  }
}

TEST_F(Privacy, DatesPassOnAndRecordsWithheldStayLiving) {
  OpenGedcom gedcom(GedcomText{treeText(
      {
          {"I1", "1 BIRT\n2 DATE 2001\n", "F1"},
          {"I2", "1 RESN privacy\n1 BIRT\n2 DATE 1890\n", "F2"},  // withheld, yet dated
          {"I3", "1 DEAT Y\n", "F3"},                               // dead without a date
          {"I4", "", ""},
          {"I5", "1 RESN confidential\n1 DEAT\n", ""},
          {"I6", "", ""},
      },
      {{"F1", "I2", "I3"}, {"F2", "I4", "I5"}, {"F3", "I6", ""}})});
  // I4 and I5 descend to I2's date; I3's death without a date passes nothing to I6.
  EXPECT_EQ(livingOf(6), (std::vector<int>{1, 2, 5, 6}));
}

TEST_F(Privacy, AStartPersonBornLongAgoMakesEveryAncestorDead) {
  OpenGedcom gedcom(GedcomText{treeText(
      {{"I1", "1 CHR\n2 DATE 1925\n", "F1"}, {"I2", "", "F2"}, {"I3", "", ""}, {"I4", "", ""}},
      {{"F1", "I2", "I3"}, {"F2", "", "I4"}})});
  EXPECT_EQ(livingOf(4), std::vector<int>{});
}

TEST_F(Privacy, AnAncestorLoopEnds) {
  // I1's father I2 is, by an error of the file, I1's son too.
  OpenGedcom gedcom(GedcomText{treeText({{"I1", "", "F1"}, {"I2", "1 BIRT\n2 DATE 1800\n", "F2"}, {"I3", "", ""}},
                                        {{"F1", "I2", ""}, {"F2", "I1", "I3"}})});
  EXPECT_EQ(livingOf(3), std::vector<int>{});
}

TEST_F(Privacy, NobodyIsLivingWithoutTheOptionAndRinZeroNever) {
  OpenGedcom gedcom(GedcomText{treeText({{"I1", "", ""}}, {})});
  EXPECT_EQ(livingOf(1), std::vector<int>{1});
  EXPECT_FALSE(chart::drawnAsLiving(0));
  EXPECT_FALSE(chart::drawnAsLivingByOwnRecord(0));
  chart::settingsToSet().privateYears = 0;
  EXPECT_EQ(livingOf(1), std::vector<int>{});
  chart::settingsToSet().privateYears = -5;
  EXPECT_EQ(livingOf(1), std::vector<int>{});
}

}  // namespace
