// Real GEDCOM files through the builder and the decoders.
#include <gtest/gtest.h>

#include "support/same_record.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gedcom/index.h"
#include "gedcom/records.h"
#include "gedcom_fixture.h"
#include "support/test_support.h"

namespace {

using gedcom::FamilyRecord;
using gedcom::PersonRecord;
using gedcomtest::GedcomTest;

// Filled in number order from 1, so people[k - 1] is RIN k and families[k - 1] is MRIN k.
struct Decoded {
  std::vector<PersonRecord> people;
  std::vector<FamilyRecord> families;
};

// Indexes `path`, checks that every RIN and MRIN leads to its own record
// header, and decodes every record.
Decoded indexAndDecode(const std::string& path) {
  gedcom::buildIndex(path.c_str());
  gedcom::openIndex(path.c_str());
  std::string text = testsupport::readFile(path);
  // The index files are read by stem alone, from the current directory, not from beside the GEDCOM
  // file: "tests/data/royal92.ged" leads to "royal92.gdr".
  std::string base = std::filesystem::path(path).stem().string();
  std::string rins = testsupport::readFile(base + ".gdr");
  std::string mrins = testsupport::readFile(base + ".gdm");
  // A lambda because ASSERT macros need a function returning void. A failed assertion leaves only
  // the lambda, and the decoding below still runs.
  auto checkHeaders = [&text](const std::string& entries, std::int32_t count, auto toPosition) {
    for (std::int32_t k = 1; k <= count; ++k) {
      std::int32_t position = -1;
      ASSERT_TRUE(toPosition(k, position)) << k;
      std::string name = gedcomtest::rinEntryName(entries, k);
      // The 4 counts "0 @" and the closing "@", so for I1 the six characters "0 @I1@" are
      // compared. The closing "@" keeps I1 from matching the header of I10.
      ASSERT_EQ(text.compare(static_cast<std::size_t>(position), name.size() + 4, "0 @" + name + "@"), 0)
          << k;
      // The way back: the name found under number k must give k again through the tag index.
      ASSERT_EQ(gedcomtest::tagToNumber(name.c_str()), k) << name;
    }
  };
  checkHeaders(rins, gedcom::rin_max(), gedcom::rinToPosition);
  checkHeaders(mrins, gedcom::max_mrin(), gedcomtest::mrinToPosition);

  Decoded all;
  // Keeps what the decoders write to stderr out of the test output. Only one capture per stream
  // can be active, so it must be ended before the function returns.
  testing::internal::CaptureStderr();
  for (std::int32_t rin = 1; rin <= gedcom::rin_max(); ++rin) {
    // The reference holds only until the next emplace_back, which may move the records, so it is
    // not used beyond this round.
    PersonRecord& p = all.people.emplace_back();
    gedcom::readPerson(rin, p);
    EXPECT_EQ(p.rin, rin);
    // A family link is either 0 or a number from 1 to max_mrin, so it can be passed to readFamily
    // once 0 is ruled out.
    EXPECT_GE(p.famc, 0);
    EXPECT_LE(p.famc, gedcom::max_mrin());
    EXPECT_GE(p.fams, 0);
    EXPECT_LE(p.fams, gedcom::max_mrin());
  }
  for (std::int32_t mrin = 1; mrin <= gedcom::max_mrin(); ++mrin) {
    FamilyRecord& f = all.families.emplace_back();
    gedcom::readFamily(mrin, f);
    EXPECT_EQ(f.mrin, mrin);
    for (std::int32_t rin : {f.husband, f.wife, f.child}) {
      EXPECT_GE(rin, 0);
      EXPECT_LE(rin, gedcom::rin_max());
    }
  }
  testing::internal::GetCapturedStderr();
  return all;
}

std::string dataFile(const char* name) { return testsupport::sourcePath(std::string("tests/data/") + name); }

TEST_F(GedcomTest, RealFilesIndexAndDecode) {
  struct Case {
    const char* file;
    std::int32_t individuals, families;
  } cases[] = {
      {"royal92.ged", 3010, 1422},  {"TGC55CLF.ged", 15, 7},   {"TGC55C.ged", 15, 7},
      {"555SAMPLE.ged", 3, 2},      {"sample-5.51.ged", 3, 2}, {"allged.ged", 8, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // The records themselves are checked inside indexAndDecode, which leaves the index open; the
    // counts below are read from it before closeIndex.
    Decoded all = indexAndDecode(dataFile(c.file));
    EXPECT_EQ(gedcom::rin_max(), c.individuals);
    EXPECT_EQ(gedcom::max_mrin(), c.families);
    gedcom::closeIndex(c.file, true);
  }
}

TEST_F(GedcomTest, RoyalFirstPerson) {
  indexAndDecode(dataFile("royal92.ged"));
  PersonRecord victoria;
  gedcom::readPerson(1, victoria);
  EXPECT_STREQ(victoria.firstGivenName, "Victoria");
  EXPECT_STREQ(victoria.otherGivenNames, "");
  EXPECT_STREQ(victoria.surname, "Hanover");
  EXPECT_EQ(victoria.sex, 'F');
  EXPECT_STREQ(victoria.birth.date, "24 MAY 1819");
  EXPECT_STREQ(victoria.birth.place, "Kensington,Palace,London,England");
  EXPECT_STREQ(victoria.death.date, "22 JAN 1901");
  EXPECT_STREQ(victoria.burial.place, "Royal Mausoleum,Frogmore,Berkshire,England");
  // Numbers follow the order of records in the file, not the digits in the tag, so the expected
  // values are looked up by tag.
  EXPECT_EQ(victoria.fams, gedcomtest::tagToNumber("F1"));
  EXPECT_EQ(victoria.famc, gedcomtest::tagToNumber("F42"));
  // tagToNumber gives 0 for a tag it does not find, so the comparison above would also hold if
  // both sides were 0.
  EXPECT_NE(victoria.famc, 0);
  FamilyRecord parents;
  gedcom::readFamily(victoria.famc, parents);
  // Closes the circle: from RIN 1 to the parents' family and back to RIN 1 as its child.
  EXPECT_EQ(parents.child, 1);
}

// The CR-only export reads exactly like its CR LF twin.
TEST_F(GedcomTest, CarriageReturnOnlyFileMatchesItsTwin) {
  Decoded crlf = indexAndDecode(dataFile("TGC55CLF.ged"));
  Decoded cr = indexAndDecode(dataFile("TGC55C.ged"));
  // A fixed count first, since two empty results would also agree with each other.
  ASSERT_EQ(cr.people.size(), 15u);
  ASSERT_EQ(cr.people.size(), crlf.people.size());
  ASSERT_EQ(cr.families.size(), crlf.families.size());
  for (std::size_t i = 0; i < cr.people.size(); ++i) {
    EXPECT_EQ(testsupport::sameRecord(cr.people[i], crlf.people[i]), true) << i;
  }
  for (std::size_t i = 0; i < cr.families.size(); ++i) {
    EXPECT_EQ(testsupport::sameRecord(cr.families[i], crlf.families[i]), true) << i;
  }
  EXPECT_STREQ(cr.people[0].firstGivenName, "Charlie");  // RIN 1 is @I14@
  EXPECT_STREQ(cr.people[0].surname, "ANSEL");
}

TEST_F(GedcomTest, Utf16SampleIsRefused) {
  std::string path = dataFile("555SAMPLE16LE.ged");
  // buildIndex ends the process, so it runs in a child. The ".*" in the pattern takes up the
  // directory, which depends on where the sources lie.
  EXPECT_EXIT(gedcom::buildIndex(path.c_str()), ::testing::ExitedWithCode(255),
              "^Unable to read .*555SAMPLE16LE.ged: it is encoded in UTF-16\n$");
}

// Any further collection of GEDCOM files, named by PEDCASCADE_GEDCOM_DIR.
TEST_F(GedcomTest, ExtraCollection) {
  const char* dir = std::getenv("PEDCASCADE_GEDCOM_DIR");
  if (!dir) GTEST_SKIP() << "PEDCASCADE_GEDCOM_DIR not set";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // The comparison is case-sensitive, so a file ending in ".GED" is passed over.
    if (entry.path().extension() != ".ged") continue;
    std::string path = entry.path().string();
    // A file starting with the UTF-16 little-endian byte order mark is skipped, because buildIndex
    // would exit with status 255 and take the whole test run with it.
    if (testsupport::readFile(path).rfind("\xFF\xFE", 0) == 0) continue;
    SCOPED_TRACE(path);
    // Only stdout is captured here; indexAndDecode captures stderr itself, and a second capture of
    // that stream would abort.
    testing::internal::CaptureStdout();
    indexAndDecode(path);
    testing::internal::GetCapturedStdout();
    gedcom::closeIndex(path.c_str(), true);
  }
}

}  // namespace
