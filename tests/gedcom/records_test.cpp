/*
 * Writes small GEDCOM files, opens an index over them and checks the person and family records
 * decoded from it, field by field. Records are read by number: rin counts the INDI records and
 * mrin the FAM records, from 1 and in file order, whatever their tags say. RecordsTest opens one
 * shared fixture for each of its tests, while the tests on GedcomTest build their own text. Reads
 * report references they cannot find on stderr, so many checks wrap a read in GoogleTest's
 * capture, of which only one may be open at a time. A test that goes on to another file closes the
 * open index first.
 */
#include "gedcom/records.h"

#include <gtest/gtest.h>

#include "support/same_record.h"

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "gedcom/index.h"
#include "gedcom_fixture.h"
#include "support/test_support.h"

namespace {

using gedcom::FamilyRecord;
using gedcom::PersonRecord;
using gedcomtest::GedcomTest;

// Each NAME line in a record of its own, decoded as readPerson decodes it.
TEST_F(GedcomTest, NamesSplitIntoTheirFourFields) {
  // Longer than the 49 characters a name field keeps, so a line made of four of these has every
  // field cut.
  const std::string g60(60, 'G');
  struct Case {
    std::string line, first, others, surname, suffix;
  } cases[] = {
      {"1 NAME John Henry /Smith/", "John", "Henry", "Smith", ""},
      {"1 NAME John  Henry  Paul /Smith/", "John", "Henry  Paul", "Smith", ""},
      {"1 NAME /Smith/", "", "", "Smith", ""},
      {"1 NAME John", "John", "", "", ""},
      {"1 NAME John /Mc Donald", "John", "", "Mc", ""},
      {"1 NAME John / van Dyke/", "John", "", "van Dyke", ""},
      {"1 NAME Robert Eugene/Williams/", "Robert", "Eugene", "Williams", ""},
      {"1 NAME Victoria  /Hanover/", "Victoria", "", "Hanover", ""},
      {"1 NAME John / Smith", "John", "", "", ""},
      {"1 NAME Jo\thn Paul  ", "Jo\thn", "Paul", "", ""},
      {"1 NAME Mary\tAnn", "Mary\tAnn", "", "", ""},
      {"1 NAME /Smith /", "", "", "Smith", ""},
      {"1 NAME", "", "", "", ""},
      {"1 NAME Mary //", "Mary", "", "", ""},
      // After the surname: a suffix, or the given names when none stand before it.
      {"1 NAME Donald John /Trump/ II", "Donald", "John", "Trump", "II"},
      {"1 NAME Gerald R /Ford/ Jr", "Gerald", "R", "Ford", "Jr"},
      {"1 NAME John /Smith/Jr.", "John", "", "Smith", "Jr."},
      {"1 NAME John /Smith/ \t Sr \t", "John", "", "Smith", "Sr"},
      {"1 NAME John /Smith/ Jr /x/", "John", "", "Smith", "Jr /x/"},
      {"1 NAME x /Smith/  ", "x", "", "Smith", ""},
      {"1 NAME /Smith/ John", "John", "", "Smith", ""},
      {"1 NAME /Smith/ John  Henry  Paul  ", "John", "Henry  Paul", "Smith", ""},
      {"1 NAME \t /Smith/\tJohn Henry", "John", "Henry", "Smith", ""},
      {"1 NAME // Jr", "Jr", "", "", ""},
      {"1 NAME John /Smith", "John", "", "Smith", ""},  // no second '/': nothing after the surname
      {"1 NAME John /Smith Jr", "John", "", "Smith", ""},
      // Cut to 49 characters, then trailing blanks dropped.
      {"1 NAME " + g60 + " " + g60 + " /" + g60 + "/ " + g60, g60.substr(0, 49), g60.substr(0, 49),
       g60.substr(0, 49), g60.substr(0, 49)},
      {"1 NAME /" + std::string(48, 'S') + " TTTTTTTT/", "", "", std::string(48, 'S'), ""},
      {"1 NAME A " + std::string(48, 'B') + " C", "A", std::string(48, 'B'), "", ""},
      {"1 NAME A /B/ " + std::string(48, 'X') + " Y", "A", "", "B", std::string(48, 'X')},
  };
  std::string gedcom = "0 HEAD\n";
  int rin = 0;
  // Each case becomes one INDI record, so the case at position n (from 1) is read back as rin n.
  // The second loop starts again from 0 and relies on this pairing.
  for (const auto& c : cases) gedcom += "0 @I" + std::to_string(++rin) + "@ INDI\n" + c.line + "\n";
  openGedcom("names.ged", gedcom + "0 TRLR\n");
  rin = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    PersonRecord person;
    // Filled with 'z' so that a field readPerson fails to write shows up as a run of z's; on a
    // zeroed record an empty field would pass unnoticed.
    std::memset(&person, 'z', sizeof person);
    gedcom::readPerson(++rin, person);
    EXPECT_EQ(std::string(person.firstGivenName), c.first);
    EXPECT_EQ(std::string(person.otherGivenNames), c.others);
    EXPECT_EQ(std::string(person.surname), c.surname);
    EXPECT_EQ(std::string(person.suffix), c.suffix);
  }
}

// The first NAME line is the preferred name, whatever it holds.
TEST_F(GedcomTest, TheFirstNameLineIsTheName) {
  // The three records try a plain repeat, an empty first NAME that still wins over a full one, and
  // a level 2 NAME under SEX, which is no name of the person.
  openGedcom("first.ged",
             "0 HEAD\n"
             "0 @I1@ INDI\n1 NAME Gerald Rudolph /Ford/ Jr\n1 NAME Leslie Lynch /King/ Jr\n"
             "0 @I2@ INDI\n1 NAME\n1 NAME Mamie /Doud/\n"
             "0 @I3@ INDI\n1 SEX M\n2 NAME Not /This/\n1 NAME Henry /Percy/\n2 NICK Hotspur\n1 NAME Hotspur\n"
             "0 TRLR\n");
  // One record serves all three reads without being cleared. The empty strings expected for person
  // 2 therefore also show that a read wipes what person 1 left there ("Gerald", "Ford").
  PersonRecord person;
  gedcom::readPerson(1, person);
  EXPECT_STREQ(person.firstGivenName, "Gerald");
  EXPECT_STREQ(person.surname, "Ford");
  EXPECT_STREQ(person.suffix, "Jr");
  gedcom::readPerson(2, person);
  EXPECT_STREQ(person.firstGivenName, "");
  EXPECT_STREQ(person.surname, "");
  gedcom::readPerson(3, person);
  EXPECT_STREQ(person.firstGivenName, "Henry");
  EXPECT_STREQ(person.surname, "Percy");
}

// Numbers follow file order, not tags: I1 to I4 are rin 1 to 4, then I6 is 5, I7 is 6 and I5 is 7.
// F1 and F2 are mrin 1 and 2, and the SUBM record between them and I6 uses up no number. A record
// put in the middle would shift the numbers the tests rely on, and the text has to end in a BIRT
// line without a line end for the end-of-file test.
const char kFixture[] =
    "0 HEAD\n"
    "0 @I1@ INDI\n"
    "1 NAME John Henry /Smith/\n"
    "1 SEX M\n"
    "1 BIRT\n"
    "2 DATE 1 JAN 1900\n"
    "2 PLAC Springfield\n"
    "3 MAP\n"
    "4 LATI N1\n"
    "2 DATE 2 JAN 1900\n"
    "1 DEAT\n"
    "2 PLAC A place name that runs on and on for sixty characters ..\n"
    "2 DATE ABT 12 DECEMBER 1999 (est)\n"
    "1 CHR\n"
    "2 DATE 5 JAN 1900\n"
    "1 BURI\n"
    "2 PLAC Cemetery\n"
    "1 FAMS @F1@\n"
    "1 FAMS @F2@\n"
    "1 FAMC @F9@\n"
    "1 NAME Jack /Doe/\n"
    "2 GIVN Jack\n"
    "1 SEX\tF extra\n"
    "0 @I2@ INDI\n"
    "1 BIRT\n"
    "1 DEAT\n"
    "2 DATE 1950\n"
    "1 FAMC @F1@\n"
    "0 @I3@ INDI\n"
    "1 NAME Nosex /Child/\n"
    "0 @I4@ INDI\n"
    "1 SEX\n"
    "1 FAMS @F1@\n"
    "1 FAMS @NOPE@\n"
    "1 FAMC @S1@\n"
    "0 @F1@ FAM\n"
    "1 HUSB @I1@\n"
    "1 WIFE @I2@\n"
    "1 CHIL @I3@\n"
    "1 CHIL @I4@\n"
    "1 MARR\n"
    "2 DATE 3 MAR 1920\n"
    "2 PLAC Church\n"
    "1 HUSB @I99@\n"
    "0 @F2@ FAM\n"
    "1 WIFE @X@\n"
    "1 CHIL @NO@\n"
    "0 @S1@ SUBM\n"
    "0 @I6@ INDI\n"
    "1 SEX F\n"
    "a line without a level\n"
    "1 FAMC @F1@\n"
    "0 @I7@ INDI\n"
    "1 NAME Averyveryverylongname"
    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx /Tail/\n"
    "1 FAMC @F1@\n"
    "0 @I5@ INDI\n"
    "1 NAME Last /Line/\n"
    "1 BIRT";

class RecordsTest : public GedcomTest {
 protected:
  void SetUp() override {
    GedcomTest::SetUp();
    openGedcom("fixture.ged", kFixture);
  }

  // Reads one person into a 'z'-filled record and hands back what was printed meanwhile. The
  // capture is opened and closed in here, so a caller must not hold one of its own around this
  // call.
  PersonRecord person(std::int32_t rin, std::string* messages = nullptr) {
    PersonRecord record;
    std::memset(&record, 'z', sizeof record);
    testing::internal::CaptureStderr();
    gedcom::readPerson(rin, record);
    std::string err = testing::internal::GetCapturedStderr();
    if (messages) {
      *messages = err;
    } else {
      // A caller that passes no string states that the read prints nothing, so a stray message
      // fails its test.
      EXPECT_EQ(err, "");
    }
    return record;
  }

  // Works like person(), but the string is required and the messages are not checked here: a
  // caller that cares has to compare them itself.
  FamilyRecord family(std::int32_t mrin, std::string* messages) {
    FamilyRecord record;
    std::memset(&record, 'z', sizeof record);
    testing::internal::CaptureStderr();
    gedcom::readFamily(mrin, record);
    *messages = testing::internal::GetCapturedStderr();
    return record;
  }
};

// Repeated lines do not all follow one rule. The first NAME is kept, while a later SEX, DATE, FAMS
// or FAMC replaces the earlier one, even when the later reference leads nowhere and leaves 0.
TEST_F(RecordsTest, PersonWithEverything) {
  std::string messages;
  PersonRecord p = person(1, &messages);
  EXPECT_EQ(messages, "Unable to find family record 1 FAMC @F9@\n");
  EXPECT_EQ(p.rin, 1);
  EXPECT_STREQ(p.firstGivenName, "John");  // the first NAME line, not the later one
  EXPECT_STREQ(p.otherGivenNames, "Henry");
  EXPECT_STREQ(p.surname, "Smith");
  // The second SEX line replaces the M. Its value is parted from the tag by a tab and followed by
  // more text, and only the F is taken.
  EXPECT_EQ(p.sex, 'F');
  EXPECT_STREQ(p.birth.date, "2 JAN 1900");  // the repeated DATE replaces
  // The MAP and LATI lines nested below PLAC neither change the place nor end the event: the level
  // 2 DATE after them is still taken as the birth date.
  EXPECT_STREQ(p.birth.place, "Springfield");
  // The first 49 characters of the place. The date below has 26 and fits whole in its 36.
  EXPECT_STREQ(p.death.place, "A place name that runs on and on for sixty charac");
  EXPECT_STREQ(p.death.date, "ABT 12 DECEMBER 1999 (est)");
  EXPECT_STREQ(p.christening.date, "5 JAN 1900");
  // CHR has a DATE but no PLAC, so the place must come out empty rather than as the 'z' filling or
  // the birth place.
  EXPECT_STREQ(p.christening.place, "");
  EXPECT_STREQ(p.burial.place, "Cemetery");
  EXPECT_EQ(p.fams, 2);  // the last FAMS line
  EXPECT_EQ(p.firstFams, 1);
  // Counts the FAMS lines whose family was found, here F1 and F2. Together with firstFams and fams
  // it gives the first, the last and the number of them.
  EXPECT_EQ(p.famsFound, 2);
  EXPECT_EQ(p.famc, 0);  // the last FAMC line was not found
}

// I2 has a BIRT line directly followed by DEAT at the same level, so the DATE after them belongs
// to the death and the birth stays empty.
TEST_F(RecordsTest, EventsEndAtTheNextLineOfTheirLevel) {
  PersonRecord p = person(2);
  // A person without a SEX line gets 'D'; a SEX line without a value gives 0 instead, as the next
  // test shows for I4.
  EXPECT_EQ(p.sex, 'D');
  EXPECT_STREQ(p.birth.date, "");
  EXPECT_STREQ(p.death.date, "1950");
  EXPECT_EQ(p.famc, 1);
  EXPECT_STREQ(p.firstGivenName, "");
}

TEST_F(RecordsTest, SexMarkersAndFailedReferences) {
  PersonRecord nosex = person(3);
  EXPECT_EQ(nosex.sex, 'D');
  EXPECT_STREQ(nosex.firstGivenName, "Nosex");
  std::string messages;
  PersonRecord empty = person(4, &messages);
  EXPECT_EQ(empty.sex, 0);
  EXPECT_EQ(empty.fams, 0);  // the last FAMS line was not found
  EXPECT_EQ(empty.famc, 0);  // a submitter is not a family
  EXPECT_EQ(messages,
            "Unable to find family record 1 FAMS @NOPE@\nUnable to find family record 1 FAMC @S1@\n");
}

// I6 has a FAMC line for a family that exists, but it stands after the line without a level. It is
// never reached, so famc stays 0 and nothing is printed.
TEST_F(RecordsTest, ALineWithoutLevelEndsTheRecord) {
  PersonRecord p = person(5);  // I6
  EXPECT_EQ(p.sex, 'F');
  EXPECT_EQ(p.famc, 0);
}

TEST_F(RecordsTest, AnOverLongLineDoesNotEndTheRecord) {
  PersonRecord p = person(6);  // I7
  // The literal has 21 letters and 28 of the x's follow, which makes the 49 characters a name
  // field keeps.
  EXPECT_EQ(std::string(p.firstGivenName), "Averyveryverylongname" + std::string(28, 'x'));
  EXPECT_STREQ(p.surname, "");  // the surname lay beyond the 255 characters kept
  EXPECT_EQ(p.famc, 1);
}

// The file stops right after "1 BIRT", without a line end or a TRLR record, so the search for the
// event's DATE and PLAC runs into the end of the file and must simply find nothing.
TEST_F(RecordsTest, EventAtTheEndOfTheFile) {
  PersonRecord p = person(7);  // I5
  EXPECT_STREQ(p.surname, "Line");
  EXPECT_STREQ(p.birth.date, "");
  EXPECT_EQ(p.sex, 'D');
}

TEST_F(RecordsTest, OutOfRangeRinsGiveClearedRecords) {
  PersonRecord cleared;
  std::memset(&cleared, 0, sizeof cleared);
  ASSERT_EQ(gedcom::rin_max(), 7);
  // 0 lies below the first record and 8 just past the last of the 7; the largest 32-bit value is
  // where a bound check that adds 1 to rin would overflow.
  for (std::int32_t rin : {0, 8, 2147483647}) {
    PersonRecord p = person(rin);
    // Compares all the bytes, not just the strings up to their ends. Since person() starts from
    // 'z', a match means the record was cleared as a whole; sex is 0 here, not the 'D' of an
    // existing person without a SEX line.
    EXPECT_EQ(std::memcmp(&p, &cleared, sizeof p), 0) << rin;
  }
  // A negative number ends the process instead of giving a cleared record. EXPECT_EXIT runs the
  // statement in a child process, so the test itself goes on afterwards.
  EXPECT_EXIT(
      {
        PersonRecord p;
        gedcom::readPerson(-1, p);
      },
      ::testing::ExitedWithCode(255), "^Error searching for rin -1\n$");
}

// As with persons, the last line of a kind decides. HUSB names I1 and then the missing I99, which
// leaves 0 and not 1; CHIL names I3 and then I4, which leaves 4.
TEST_F(RecordsTest, Families) {
  std::string messages;
  FamilyRecord f = family(1, &messages);
  EXPECT_EQ(messages, "Unable to find husband 1 HUSB @I99@\n");
  EXPECT_EQ(f.mrin, 1);
  EXPECT_EQ(f.husband, 0);  // the last HUSB line was not found
  EXPECT_EQ(f.wife, 2);
  EXPECT_EQ(f.child, 4);  // the last child
  EXPECT_STREQ(f.marriage.date, "3 MAR 1920");
  EXPECT_STREQ(f.marriage.place, "Church");

  FamilyRecord g = family(2, &messages);
  EXPECT_EQ(messages, "Unable to find wife 1 WIFE @X@\nUnable to find child 1 CHIL @NO@\n");
  EXPECT_EQ(g.mrin, 2);
  EXPECT_EQ(g.husband + g.wife + g.child, 0);

  FamilyRecord cleared;
  std::memset(&cleared, 0, sizeof cleared);
  // The fixture has two families, so these are the numbers just outside both ends of the range.
  for (std::int32_t mrin : {0, 3}) {
    FamilyRecord h = family(mrin, &messages);
    EXPECT_EQ(std::memcmp(&h, &cleared, sizeof h), 0) << mrin;
  }
  EXPECT_EXIT(
      {
        FamilyRecord h;
        gedcom::readFamily(-3, h);
      },
      ::testing::ExitedWithCode(255), "^Error searching for mrin -3\n$");
}

TEST_F(RecordsTest, RepeatedReadsGiveTheSameRecordAndMessages) {
  std::string first, again;
  PersonRecord a = person(1, &first);
  PersonRecord b = person(1, &again);
  EXPECT_EQ(testsupport::sameRecord(a, b), true);
  EXPECT_EQ(again, first);  // the dangling FAMC is reported on every read
  // Persons and families are read in turn, so a record or message kept from one read would have to
  // survive the others unchanged.
  for (int round = 0; round < 3; ++round) {
    PersonRecord c = person(2);
    EXPECT_EQ(c.famc, 1);
    EXPECT_STREQ(c.death.date, "1950");
    FamilyRecord f = family(2, &again);
    EXPECT_EQ(f.mrin, 2);
    EXPECT_EQ(again, "Unable to find wife 1 WIFE @X@\nUnable to find child 1 CHIL @NO@\n");
  }
}

// The decoder's own records are the records read, with the same messages.
TEST_F(RecordsTest, DecodedRecordsAreTheRecordsRead) {
  // Runs from 0 to one past the last number, so that both out-of-range ends are compared as well
  // as the real records.
  for (std::int32_t rin = 0; rin <= gedcom::rin_max() + 1; ++rin) {
    std::string readMessages;
    PersonRecord read = person(rin, &readMessages);
    // Opened only after person() has closed its own capture. This is the second decoding of the
    // same record, and it has to print the same messages again, even if the record was kept from
    // the first.
    testing::internal::CaptureStderr();
    const PersonRecord& kept = gedcom::decodedPerson(rin);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), readMessages) << rin;
    EXPECT_TRUE(testsupport::sameRecord(kept, read)) << rin;
  }
  for (std::int32_t mrin = 0; mrin <= gedcom::max_mrin() + 1; ++mrin) {
    std::string readMessages;
    FamilyRecord read = family(mrin, &readMessages);
    testing::internal::CaptureStderr();
    const FamilyRecord& kept = gedcom::decodedFamily(mrin);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), readMessages) << mrin;
    EXPECT_TRUE(testsupport::sameRecord(kept, read)) << mrin;
  }
}

// Every pointer field set first to a real record, then to the null pointer;
// near misses of the null pointer stay references that are not found.
TEST_F(GedcomTest, VoidPointersAreNoPointersAndPrintNothing) {
  // The file holds an INDI record tagged @VOID@, the third and so rin 3. Had HUSB @VOID@ been
  // looked up like other references, husband would be 3; the 0 expected below shows that it is
  // not. "@VOID" without its closing sign also counts as the null pointer.
  openGedcom("void.ged",
             "0 HEAD\n1 GEDC\n2 VERS 7.0\n"
             "0 @I1@ INDI\n1 NAME Ann /Void/\n1 FAMC @F1@\n1 FAMS @F1@\n1 FAMC @VOID@\n1 FAMS @VOID\n"
             "0 @I2@ INDI\n1 FAMS @VOIDX@\n1 FAMC @void@\n"
             "0 @VOID@ INDI\n1 NAME Not /Reached/\n"
             "0 @F1@ FAM\n1 HUSB @I1@\n1 WIFE @I2@\n1 CHIL @I1@\n1 HUSB @VOID@\n1 WIFE @VOID@\n1 CHIL @VOID@\n"
             "0 TRLR\n");
  PersonRecord p;
  FamilyRecord f;
  // One capture spans both reads: a null pointer clears the field as a failed reference does, but
  // without the message.
  testing::internal::CaptureStderr();
  gedcom::readPerson(1, p);
  gedcom::readFamily(1, f);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_STREQ(p.surname, "Void");
  EXPECT_EQ(p.famc, 0);
  EXPECT_EQ(p.fams, 0);
  EXPECT_EQ(f.husband, 0);
  EXPECT_EQ(f.wife, 0);
  EXPECT_EQ(f.child, 0);

  testing::internal::CaptureStderr();
  // A longer tag and a lower-case one are ordinary references, so both are reported, in the order
  // of their lines.
  gedcom::readPerson(2, p);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Unable to find family record 1 FAMS @VOIDX@\nUnable to find family record 1 FAMC @void@\n");
}

// Both files use the same tags and numbers but differ in content. A record kept from the first
// would show as surname One, or as husband 1 where the second family has only a wife.
TEST_F(GedcomTest, ANewIndexForgetsTheRecordsOfTheLastOne) {
  openGedcom("one.ged", "0 @I1@ INDI\n1 NAME First /One/\n0 @F1@ FAM\n1 HUSB @I1@\n");
  PersonRecord p;
  FamilyRecord f;
  gedcom::readPerson(1, p);
  gedcom::readFamily(1, f);
  EXPECT_STREQ(p.surname, "One");
  EXPECT_EQ(f.husband, 1);
  gedcom::closeIndex("one.ged", true);
  openGedcom("two.ged", "0 @I1@ INDI\n1 NAME Second /Two/\n0 @F1@ FAM\n1 WIFE @I1@\n");
  gedcom::readPerson(1, p);
  gedcom::readFamily(1, f);
  EXPECT_STREQ(p.surname, "Two");
  EXPECT_EQ(f.husband, 0);
  EXPECT_EQ(f.wife, 1);
}

// With no INDI or FAM records both counts are 0, and then even number 1 ends the run. That differs
// from a number past a count that is not 0, which gives a cleared record.
TEST_F(GedcomTest, EmptyCountsEndTheRun) {
  openGedcom("none.ged", "0 HEAD\n0 @S1@ SUBM\n0 TRLR\n");
  EXPECT_EXIT(
      {
        PersonRecord p;
        gedcom::readPerson(1, p);
      },
      ::testing::ExitedWithCode(255), "^\nApplication err\\.  Must fill in rin_max\\. Aborting\n$");
  EXPECT_EXIT(
      {
        FamilyRecord f;
        gedcom::readFamily(1, f);
      },
      ::testing::ExitedWithCode(255), "^\nApplication err\\.  Must fill in max_mrin\\. Aborting\n$");
}

// Every record of the open index, decoded; messages discarded.
struct Decoded {
  // Element i holds the person with rin i + 1, and likewise the family with mrin i + 1 below.
  std::vector<PersonRecord> people;
  std::vector<FamilyRecord> families;
};

Decoded decodeAll() {
  Decoded all;
  testing::internal::CaptureStderr();
  for (std::int32_t rin = 1; rin <= gedcom::rin_max(); ++rin) {
    all.people.emplace_back();
    gedcom::readPerson(rin, all.people.back());
  }
  for (std::int32_t mrin = 1; mrin <= gedcom::max_mrin(); ++mrin) {
    all.families.emplace_back();
    gedcom::readFamily(mrin, all.families.back());
  }
  // The text is thrown away, but the call is needed: it ends the capture, and until then stderr
  // stays redirected and no other capture can start.
  testing::internal::GetCapturedStderr();
  return all;
}

// Expects text with bare '\n' ends. A last line without one stays without one, so the fixture
// still stops in the middle of its BIRT event.
std::string withLineEnds(const std::string& text, const std::string& end) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += end;
    } else {
      out += c;
    }
  }
  return out;
}

TEST_F(GedcomTest, LineEndsGiveTheSameRecords) {
  openGedcom("lf.ged", kFixture);
  Decoded lf = decodeAll();
  // Fixing the counts first keeps the comparisons below from passing on two empty lists.
  ASSERT_EQ(lf.people.size(), 7u);
  ASSERT_EQ(lf.families.size(), 2u);
  for (const char* end : {"\r\n", "\r"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(end)));
    gedcom::closeIndex("lf.ged", false);
    openGedcom(std::string(end).size() == 2 ? "crlf.ged" : "cr.ged", withLineEnds(kFixture, end));
    Decoded other = decodeAll();
    // An ASSERT, because the loops below index both lists by the size of the first.
    ASSERT_EQ(other.people.size(), lf.people.size());
    ASSERT_EQ(other.families.size(), lf.families.size());
    for (std::size_t i = 0; i < lf.people.size(); ++i) {
      EXPECT_EQ(testsupport::sameRecord(other.people[i], lf.people[i]), true) << i;
    }
    for (std::size_t i = 0; i < lf.families.size(); ++i) {
      EXPECT_EQ(testsupport::sameRecord(other.families[i], lf.families[i]), true) << i;
    }
  }
}

// A heap-shaped tree: the parents of person i are 2i and 2i + 1, through family i.
TEST_F(GedcomTest, MoreThan32767IndividualsAndFamilies) {
  // Gives 35000 families, so both counts exceed what a signed 16-bit number holds, and the persons
  // exceed an unsigned one too. The last family has persons 70000 and 70001 as its parents.
  const int people = 70001;
  const int families = (people - 1) / 2;
  std::string text = "0 HEAD\n";
  for (int i = 1; i <= people; ++i) {
    std::string n = std::to_string(i);
    text += "0 @I" + n + "@ INDI\n1 NAME P" + n + " /S" + n + "/\n1 SEX " + (i % 2 ? "F" : "M") + "\n";
    // Person i is the child of family i and a spouse in family i / 2. Person 5, for example, has
    // FAMC F5 and FAMS F2, and F2 lists I4 as husband, I5 as wife and I2 as child. Even numbers
    // are the husbands, hence the M for them above.
    if (i <= families) text += "1 FAMC @F" + n + "@\n";
    if (i >= 2) text += testsupport::numbered("1 FAMS @F", i / 2) + "@\n";
  }
  for (int j = 1; j <= families; ++j) {
    text += testsupport::numbered("0 @F", j) + "@ FAM\n1 HUSB @I" + std::to_string(2 * j) + "@\n1 WIFE @I" +
            std::to_string(2 * j + 1) + "@\n1 CHIL @I" + std::to_string(j) + "@\n";
  }
  text += "0 TRLR\n";
  openGedcom("big.ged", text);
  ASSERT_EQ(gedcom::rin_max(), people);
  ASSERT_EQ(gedcom::max_mrin(), families);
  // The file takes 24 bytes for each person, here 1,680,024 in all; the families add nothing to
  // it.
  EXPECT_EQ(testsupport::readFile("big.gdr").size(), 24u * people);
  for (int i = 1; i <= people; ++i) {
    PersonRecord p;
    gedcom::readPerson(i, p);
    // ASSERT stops at the first wrong record, where EXPECT could report tens of thousands.
    ASSERT_EQ(p.rin, i);
    ASSERT_EQ(std::string(p.surname), testsupport::numbered("S", i));
    ASSERT_EQ(p.sex, i % 2 ? 'F' : 'M');
    ASSERT_EQ(p.famc, i <= families ? i : 0) << i;
    // For person 1 the division gives 0, which matches the root having no FAMS line.
    ASSERT_EQ(p.fams, i / 2) << i;
  }
  for (int j = 1; j <= families; ++j) {
    FamilyRecord f;
    gedcom::readFamily(j, f);
    ASSERT_EQ(f.mrin, j);
    ASSERT_EQ(f.husband, 2 * j);
    ASSERT_EQ(f.wife, 2 * j + 1);
    ASSERT_EQ(f.child, j);
  }
}

}  // namespace

namespace {

// Fields are converted from the declared set, then cut to 49 or 36 columns,
// never inside a character nor before its marks.
TEST_F(GedcomTest, FieldsAreCutInColumnsAfterConversion) {
  // The date text is 35 columns wide, which leaves a single column before the cut at 36.
  const std::string a48(48, 'a'), s47(47, 's'), d35 = "BET 12 DECEMBER 1999 AND 1 JAN 2000";
  const std::string acute = "\xCC\x81";
  openGedcom("utf8.ged", "0 HEAD\n1 CHAR UTF-8\n0 @I1@ INDI\n1 NAME " + a48 + "\xE4\xB8\xADx " + a48 +
                             "\xC3\xA9y /" + s47 + "e" + acute + acute + "zz/\n1 BIRT\n2 DATE " + d35 +
                             "\xC3\xA9x\n2 PLAC " + a48.substr(1) + "\xF0\x9F\x98\x80!\n1 DEAT\n2 DATE " + d35 +
                             "\xE4\xB8\xAD\n0 TRLR\n");
  PersonRecord person;
  gedcom::readPerson(1, person);
  EXPECT_EQ(std::string(person.firstGivenName), a48);  // the wide 49th and 50th columns are left out
  // The accented letter takes two bytes but one column, so 50 bytes fill the 49 columns and the y
  // is dropped.
  EXPECT_EQ(std::string(person.otherGivenNames), a48 + "\xC3\xA9");
  // The two marks take no column: 47 + 1 + 0 + 0 + 1 makes 49, so one of the two z's still fits.
  EXPECT_EQ(std::string(person.surname), s47 + "e" + acute + acute + "z");
  EXPECT_EQ(std::string(person.birth.date), d35 + "\xC3\xA9");
  // 47 letters and a character two columns wide fill the 49 exactly; the "!" is left out.
  EXPECT_EQ(std::string(person.birth.place), a48.substr(1) + "\xF0\x9F\x98\x80");
  // The wide character would need columns 36 and 37, so the date ends at 35 instead of being cut
  // inside it.
  EXPECT_EQ(std::string(person.death.date), d35);
  gedcom::closeIndex("utf8.ged", true);

  // ANSEL: the name is split on its bytes, each part converted and composed.
  openGedcom("ansel.ged", "0 HEAD\n1 CHAR ANSEL\n0 @I1@ INDI\n1 NAME Jos\xE2" "e " + a48 + "\xE2" "eb /Garc\xE2" "ia/\n"
                          "1 BIRT\n2 DATE " + d35 + "\xE8u\n2 PLAC " + a48 + "\xE2\n0 TRLR\n");
  gedcom::readPerson(1, person);
  // ANSEL puts a mark before its letter, Unicode after it; the two are then composed into one
  // character.
  EXPECT_EQ(std::string(person.firstGivenName), "Jos\xC3\xA9");
  EXPECT_EQ(std::string(person.otherGivenNames), a48 + "\xC3\xA9");
  // The literal is split because a hex escape takes in every hex digit that follows, and the "a"
  // would be read as one.
  EXPECT_EQ(std::string(person.surname), "Garc\xC3\xAD" "a");
  EXPECT_EQ(std::string(person.birth.date), d35 + "\xC3\xBC");
  // A mark at the end has no letter of its own; it is written alone, and the
  // composition of the converted text joins it to the letter before it.
  EXPECT_EQ(std::string(person.birth.place), a48.substr(1) + "\xC3\xA1");
}

}  // namespace

namespace {

// Texts of marks take one column for many bytes: a record that long is not
// kept between reads, and every read gives the whole of it again.
TEST_F(GedcomTest, LongConvertedTextsSurviveRepeatedReads) {
  std::string marks;
  for (int i = 0; i < 30; ++i) marks += "\xCC\x81";
  // The name is 61 bytes in one column, the date and the place 241 bytes each. With its tag the
  // DATE line comes to 248, still within the 255 characters kept of a line. The texts of the whole
  // record add up to 2111 bytes.
  const std::string name = "a" + marks, date = "1" + marks + marks + marks + marks,
                    place = "p" + marks + marks + marks + marks;
  std::string ged = "0 HEAD\n1 CHAR UTF-8\n0 @I1@ INDI\n1 NAME " + name + " " + name + " /" + name + "/\n";
  for (const char* event : {"BIRT", "CHR", "DEAT", "BURI"}) {
    ged += std::string("1 ") + event + "\n2 DATE " + date + "\n2 PLAC " + place + "\n";
  }
  ged += "0 @I2@ INDI\n1 NAME Short /Name/\n0 TRLR\n";
  openGedcom("marks.ged", ged);
  for (int round = 0; round < 3; ++round) {
    PersonRecord person;
    std::memset(&person, 'z', sizeof person);
    gedcom::readPerson(1, person);
    EXPECT_EQ(std::string(person.firstGivenName), name);
    EXPECT_EQ(std::string(person.otherGivenNames), name);
    EXPECT_EQ(std::string(person.surname), name);
    for (const gedcom::EventFact* event : {&person.birth, &person.christening, &person.death, &person.burial}) {
      EXPECT_EQ(std::string(event->date), date);
      EXPECT_EQ(std::string(event->place), place);
    }
    EXPECT_TRUE(testsupport::sameRecord(gedcom::decodedPerson(1), person));
    // Read into the record that has just held the long texts, and between two reads of person 1,
    // so neither may leave anything behind in the other.
    gedcom::readPerson(2, person);
    EXPECT_STREQ(person.surname, "Name");
    EXPECT_STREQ(person.firstGivenName, "Short");
  }
}

}  // namespace

namespace {

// Dates are taken whole, their calendars named, and then cut to 36 columns.
TEST_F(GedcomTest, DatesKeepTheirCalendarsAndAreCutTo36Columns) {
  const std::string wide = "\xE4\xB8\xAD";  // two columns
  const std::string a34(34, 'a'), a35(35, 'a');
  struct Case {
    std::string value, date;
  } cases[] = {
      {"@#DJULIAN@ 11 FEB 1731/32", "11 FEB 1731/32 (Julian)"},
      {"@#DFRENCH R@ 2 PLUV 1", "2 PLUV 1 (French Republican)"},
      {"BET 31 DEC 1997 AND 1 JAN 1998", "BET 31 DEC 1997 AND 1 JAN 1998"},
      // 39 columns named: the list is cut like the rest.
      {"BET @#DJULIAN@ 1 JAN 1700 AND @#DJULIAN@ 31 DEC 1710", "BET 1 JAN 1700 AND 31 DEC 1710 (Juli"},
      {"BET 1 JANUARY 1700 AND 31 DECEMBER 1710", "BET 1 JANUARY 1700 AND 31 DECEMBER 1"},
      {"FROM JULIAN 1 JAN 1700 TO GREGORIAN 1750", "FROM 1 JAN 1700 TO 1750 (Julian, Gre"},
      {"ABT    1969", "ABT    1969"},
      {a34 + wide + "b", a34 + wide},  // the wide character fills columns 35 and 36
      {a35 + wide, a35},               // and does not fit in one
      {a35 + " x", a35 + " "},         // a cut may end in a blank
  };
  std::string gedcom = "0 HEAD\n1 CHAR UTF-8\n";
  int rin = 0;
  // The rin again follows the position of the case, as in the name test.
  for (const Case& c : cases) gedcom += "0 @I" + std::to_string(++rin) + "@ INDI\n1 BIRT\n2 DATE " + c.value + "\n";
  openGedcom("dates.ged", gedcom + "0 TRLR\n");
  rin = 0;
  for (const Case& c : cases) {
    PersonRecord person;
    gedcom::readPerson(++rin, person);
    EXPECT_EQ(std::string(person.birth.date), c.date) << c.value;
  }
  gedcom::closeIndex("dates.ged", true);

  // The text is converted first: an 8-bit file's calendar name arrives in UTF-8.
  openGedcom("ansel.ged", "0 HEAD\n1 CHAR ANSEL\n0 @I1@ INDI\n1 DEAT\n2 DATE @#DR\xE2" "EPUBLIQUE@ 3 NIV 2\n0 TRLR\n");
  PersonRecord person;
  gedcom::readPerson(1, person);
  // The calendar's own text stands in the brackets here, while JULIAN and FRENCH R in the table
  // come out as Julian and French Republican.
  EXPECT_EQ(std::string(person.death.date), "3 NIV 2 (R\xC3\x89PUBLIQUE)");
}

// The families a person is a spouse in, in record order, as the decoder finds
// them: references to nowhere are left out, and nothing is printed again.
TEST_F(GedcomTest, SpouseFamiliesAreTheFamsLinesInRecordOrder) {
  // Person 1 yields 3, 1, 3: the missing and the null reference drop out, the FAMS at level 2
  // belongs to BIRT, and the repeated F3 stays. For person 4 the line without a level ends the
  // record before F3.
  openGedcom("spouses.ged",
             "0 HEAD\n1 GEDC\n2 VERS 7.0\n"
             "0 @I1@ INDI\n1 FAMS @F3@\n1 FAMS @NOPE@\n1 BIRT\n2 FAMS @F2@\n1 FAMS @VOID@\n1 FAMS @F1@\n1 FAMS @F3@\n"
             "0 @I2@ INDI\n1 FAMS @F2@\n"
             "0 @I3@ INDI\n1 FAMS @NOPE@\n1 FAMS @F1@\n"
             "0 @I4@ INDI\n1 FAMS @F1@\n1 FAMS @F2@\nno level\n1 FAMS @F3@\n"
             "0 @I5@ INDI\n1 NAME Nobody\n"
             "0 @F1@ FAM\n0 @F2@ FAM\n0 @F3@ FAM\n0 TRLR\n");
  struct Case {
    std::int32_t rin;
    std::vector<std::int32_t> families;
    // famsFound counts repeats too, so it equals the length of the list; both numbers are 0 when
    // there is none.
    std::int32_t firstFams, famsFound;
  } cases[] = {
      {1, {3, 1, 3}, 3, 3}, {2, {2}, 2, 1}, {3, {1}, 1, 1}, {4, {1, 2}, 1, 2}, {5, {}, 0, 0},
  };
  for (const Case& c : cases) {
    PersonRecord person;
    testing::internal::CaptureStderr();
    gedcom::readPerson(c.rin, person);
    // Ends and discards the capture of the read, which may report missing families. The second
    // capture then holds only what spouseFamilies prints, which must be nothing.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(person.firstFams, c.firstFams) << c.rin;
    EXPECT_EQ(person.famsFound, c.famsFound) << c.rin;
    testing::internal::CaptureStderr();
    std::span<const std::int32_t> families = gedcom::spouseFamilies(person);
    // A span only refers to numbers held elsewhere, so they are copied into a vector at once,
    // before any other read.
    EXPECT_EQ(std::vector<std::int32_t>(families.begin(), families.end()), c.families) << c.rin;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.rin;
  }
}

}  // namespace
