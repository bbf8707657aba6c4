// ANSEL.ged, a character set test: its places hold every ANSEL special
// character, and every combining mark on each letter A to Z and a to z.
#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "gedcom/index.h"
#include "gedcom/records.h"
#include "gedcom/state.h"
#include "gedcom_fixture.h"
#include "support/test_support.h"
#include "text/characters.h"

namespace {

using gedcomtest::GedcomTest;

std::string nfc(const icu::UnicodeString& text) {
  UErrorCode status = U_ZERO_ERROR;
  std::string out;
  icu::Normalizer2::getNFCInstance(status)->normalize(text, status).toUTF8String(out);
  EXPECT_TRUE(U_SUCCESS(status));
  return out;
}

std::string first49Columns(const std::string& text) {
  return text.substr(0, text::cutToColumns(text, 49).bytes);
}

// byte -> code point of the spacing characters of the table file.
std::map<int, char32_t> spacingCharacters() {
  std::ifstream in(testsupport::sourcePath("tests/data/charsets/ansel.tsv"));
  std::map<int, char32_t> table;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#' || line.find("\tspacing\t") == std::string::npos) continue;
    table[std::stoi(line.substr(0, 2), nullptr, 16)] = static_cast<char32_t>(std::stoul(line.substr(5, 4), nullptr, 16));
  }
  return table;
}

// The raw PLAC values of the file: by cross-reference, birth then death.
std::map<std::string, std::vector<std::string>> rawPlaces() {
  std::string data = testsupport::readFile(testsupport::sourcePath("tests/data/ANSEL.ged"));
  std::map<std::string, std::vector<std::string>> places;
  std::string xref;
  std::istringstream lines(data);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("0 @", 0) == 0) xref = line.substr(3, line.find('@', 3) - 3);
    if (line.rfind("2 PLAC ", 0) == 0) places[xref].push_back(line.substr(7));
  }
  return places;
}

TEST_F(GedcomTest, AnselTestStringsBecomeTheirUnicode) {
  std::string path = testsupport::sourcePath("tests/data/ANSEL.ged");
  gedcom::buildIndex(path.c_str());
  gedcom::openIndex(path.c_str());
  ASSERT_EQ(gedcom::moduleState().charset, gedcom::Charset::kAnsel);
  std::map<int, char32_t> spacing = spacingCharacters();
  ASSERT_EQ(spacing.size(), 39u);
  int combined = 0, special = 0;
  for (const auto& [xref, raw] : rawPlaces()) {
    SCOPED_TRACE(xref);
    ASSERT_EQ(raw.size(), 2u);
    gedcom::PersonRecord person;
    gedcom::readPerson(gedcomtest::tagToNumber(xref.c_str()), person);
    std::string places[2] = {person.birth.place, person.death.place};
    std::string others = person.otherGivenNames;
    if (std::string(person.firstGivenName) == "code:") {
      // "E2 (Unicode: acute, 0301)": the mark on A to Z at birth, a to z at death.
      auto mark = static_cast<UChar32>(std::stoul(others.substr(others.size() - 5, 4), nullptr, 16));
      for (int small = 0; small < 2; ++small) {
        std::string expected;
        for (char letter = 'A'; letter <= 'Z'; ++letter) {
          icu::UnicodeString pair;
          pair.append(static_cast<UChar32>(letter + (small ? 'a' - 'A' : 0))).append(mark);
          expected += nfc(pair);
        }
        EXPECT_EQ(places[small], expected);
      }
      ++combined;
      continue;
    }
    // "name (c), ...": each byte above 0x7F as the table's character.
    for (int event = 0; event < 2; ++event) {
      icu::UnicodeString expected;
      for (char c : raw[event]) {
        auto byte = static_cast<unsigned char>(c);
        ASSERT_TRUE(byte < 0x80 || spacing.count(byte)) << byte;
        expected.append(static_cast<UChar32>(byte < 0x80 ? byte : spacing[byte]));
      }
      std::string utf8;
      expected.toUTF8String(utf8);
      EXPECT_EQ(places[event], first49Columns(utf8));
    }
    ++special;
  }
  EXPECT_EQ(combined, 29);
  EXPECT_EQ(special, 4);
}

}  // namespace
