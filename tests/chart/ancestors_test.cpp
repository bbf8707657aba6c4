#include "chart/ancestors.h"

#include <gtest/gtest.h>

#include "support/same_record.h"

#include <cstring>
#include <string>
#include <vector>

#include "cascade_helper.h"
#include "chart/bookkeeping.h"
#include "gedcom/index.h"
#include "support/test_support.h"

namespace {

using charttest::Family;
using charttest::OpenGedcom;
using charttest::Person;

// RIN 1 John; 2 his father (no parents); 3 his mother (no SEX line), whose
// father 4 has no wife on record; 4's parents are 5 and 6.
std::vector<Person> people() {
  return {
      Person{.id = "I1", .name = "John /Root/", .sex = 'M', .famc = "F1"},
      Person{.id = "I2", .name = "Frank /Root/", .sex = 'M', .fams = "F1"},
      Person{.id = "I3", .name = "Mary /Maid/", .sex = 0, .famc = "F2", .fams = "F1"},
      Person{.id = "I4", .name = "Walter /Maid/", .sex = 'M', .famc = "F3", .fams = "F2"},
      Person{.id = "I5", .name = "Old /Maid/", .sex = 'M', .fams = "F3"},
      Person{.id = "I6", .name = "Older /Wife/", .sex = 'F', .fams = "F3"},
  };
}

std::vector<Family> families() {
  return {
      Family{.id = "F1", .husband = "I2", .wife = "I3", .children = {"I1"}},
      Family{.id = "F2", .husband = "I4", .children = {"I3"}},
      Family{.id = "F3", .husband = "I5", .wife = "I6", .children = {"I4"}},
  };
}

class Ancestors : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  testsupport::ScopedChdir here{dir.path()};

  // RIN found at every position 1 to 15 of the chart of `root` (0 = nobody).
  static std::vector<int> chart(std::int32_t root) {
    std::vector<int> found;
    for (int position = 1; position <= 15; ++position) {
      std::int32_t rin = -1;
      gedcom::PersonRecord person;
      std::int16_t flag = chart::plain::findAncestor(root, position, rin, person);
      EXPECT_EQ(flag != 0, rin != 0) << position;
      EXPECT_EQ(person.rin, rin) << position;
      if (!flag) {
        EXPECT_EQ(person.sex, 'D');
      }
      found.push_back(rin);
    }
    return found;
  }
};

TEST_F(Ancestors, WalksFatherAndMotherByThePositionBits) {
  OpenGedcom gedcom(people(), families());
  chart::createPlacementFile();
  // Mother without SEX line is drawn; father without parents leaves 4, 5, 8 to 11
  // empty; a husband without wife leaves 7, 14, 15 empty; 12 is mother's
  // father's father.
  EXPECT_EQ(chart(1), (std::vector<int>{1, 2, 3, 0, 0, 4, 0, 0, 0, 0, 0, 5, 6, 0, 0}));
}

TEST_F(Ancestors, PersonOneWithoutSexLineIsDrawn) {
  OpenGedcom gedcom(people(), families());
  chart::createPlacementFile();
  EXPECT_EQ(chart(3), (std::vector<int>{3, 4, 0, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(Ancestors, APlacedPersonStopsTheWalkBehindThem) {
  OpenGedcom gedcom(people(), families());
  chart::createPlacementFile();
  chart::writePlacement(chart::ChartPlacement{2, 8, 1}, 4);
  // Person 1 is never tested, the placed person itself is still found.
  chart::writePlacement(chart::ChartPlacement{1, 0, 1}, 1);
  EXPECT_EQ(chart(1), (std::vector<int>{1, 2, 3, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // A placement that is not yet marked placed does not stop it.
  chart::writePlacement(chart::ChartPlacement{2, 8, 0}, 4);
  EXPECT_EQ(chart(1)[11], 5);
}

TEST_F(Ancestors, StartAboveRinMaxFindsNobody) {
  OpenGedcom gedcom(people(), families());
  chart::createPlacementFile();
  EXPECT_EQ(chart(7), std::vector<int>(15, 0));
}

TEST_F(Ancestors, RootRinZeroGivesTheClearedRecordAtPositionOne) {
  OpenGedcom gedcom(people(), families());
  chart::createPlacementFile();
  std::int32_t rin = -1;
  gedcom::PersonRecord person;
  EXPECT_EQ(chart::plain::findAncestor(0, 1, rin, person), 1);
  EXPECT_EQ(rin, 0);
  EXPECT_EQ(person.sex, 0);
  EXPECT_EQ(chart::plain::findAncestor(0, 2, rin, person), 0);
}

TEST_F(Ancestors, SpouseChoiceBySex) {
  std::vector<Person> list = people();
  OpenGedcom gedcom(list, families());
  chart::createPlacementFile();
  struct Case {
    int position;
    std::int32_t rin;
    std::int32_t expectedSpouse;
  } cases[] = {
      {2, 2, 3},  // a man: the next position
      {3, 3, 2},  // anyone else (here without SEX line): the position before
      {6, 4, 0},  // a husband without wife: the empty person
      {12, 5, 6},
      {13, 6, 5},
  };
  for (const Case& c : cases) {
    gedcom::PersonRecord person;
    gedcom::readPerson(c.rin, person);
    gedcom::PersonRecord spouse;
    EXPECT_EQ(chart::plain::chooseSpouse(1, 99, c.position, person, spouse), c.expectedSpouse) << c.position;
    EXPECT_EQ(spouse.rin, c.expectedSpouse);
    if (c.expectedSpouse == 0) {
      EXPECT_EQ(spouse.sex, 'D');
    }
  }
  // Position 1 takes the spouse RIN as given, read without a test.
  gedcom::PersonRecord person;
  gedcom::readPerson(1, person);
  gedcom::PersonRecord spouse;
  chart::plain::chooseSpouse(1, 6, 1, person, spouse);
  EXPECT_EQ(spouse.rin, 6);
  EXPECT_STREQ(spouse.firstGivenName, "Older");
  chart::plain::chooseSpouse(1, 0, 1, person, spouse);
  EXPECT_EQ(spouse.rin, 0);
  EXPECT_EQ(spouse.sex, 0);
}

TEST_F(Ancestors, AWomanAtAFatherPositionTakesThePositionBefore) {
  std::vector<Person> list = people();
  list[1].sex = 'F';
  OpenGedcom gedcom(list, families());
  chart::createPlacementFile();
  gedcom::PersonRecord person;
  gedcom::readPerson(2, person);
  gedcom::PersonRecord spouse;
  EXPECT_EQ(chart::plain::chooseSpouse(1, 0, 2, person, spouse), 1);
}

// The forms without a copy find what the copying forms find, and while a
// chart is remembered the person found stays as it was when the spouse is
// chosen.
TEST_F(Ancestors, RecordsFoundWithoutACopyAreTheRecordsCopied) {
  std::vector<Person> list = people();
  OpenGedcom gedcom(list, families());
  chart::createPlacementFile();
  for (bool remember : {false, true}) {
    if (remember) chart::rememberAncestors(1);
    for (int position = 1; position <= 15; ++position) {
      std::int32_t rin = -1;
      gedcom::PersonRecord copied;
      std::int16_t flag = chart::plain::findAncestor(1, position, rin, copied);
      std::int32_t keptRin = -1;
      const gedcom::PersonRecord* kept = nullptr;
      ASSERT_EQ(chart::findRememberedAncestor(1, position, keptRin, kept), flag) << position;
      EXPECT_EQ(keptRin, rin) << position;
      ASSERT_NE(kept, nullptr);
      EXPECT_EQ(testsupport::sameRecord(*kept, copied), true) << position;
      if (!flag) continue;
      gedcom::PersonRecord spouse;
      std::int32_t spouseRin = chart::plain::chooseSpouse(1, 6, position, copied, spouse);
      const gedcom::PersonRecord* keptSpouse = nullptr;
      EXPECT_EQ(chart::chooseRememberedSpouse(1, 6, position, *kept, keptSpouse), spouseRin) << position;
      ASSERT_NE(keptSpouse, nullptr);
      EXPECT_EQ(testsupport::sameRecord(*keptSpouse, spouse), true) << position;
      if (remember) {
        EXPECT_EQ(testsupport::sameRecord(*kept, copied), true) << position;
      }
    }
    chart::forgetAncestors();
  }
}

}  // namespace
