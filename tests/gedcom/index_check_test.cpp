// The test of a record's header line against the name its rin or mrin entry
// gives, against what gedLevel and lineXref make of the same line.
#include "gedcom/index_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gedcom/index.h"
#include "gedcom/lines.h"
#include "gedcom/tag_key.h"

namespace {

// The plain rule for a match: the line has level 0 and its xref equals the name in the first
// kXrefMaxLength characters. A shorter string differs at its NUL, so "I1" and "I12" do not match
// either way round.
bool headerOf(const std::string& line, const std::string& name) {
  const char* cursor = line.c_str();
  if (gedcom::gedLevel(cursor, false) != 0) return false;
  gedcom::TagKey xref = gedcom::lineXref(line.c_str(), line.c_str() + line.size()).key;
  return std::strncmp(name.c_str(), xref.name, gedcom::kXrefMaxLength) == 0;
}

TEST(CheckRecordHeader, AgreesWithTheLineFunctions) {
  gedcom::resetModuleState();
  const std::string x19(19, 'X');
  struct Case {
    std::string line, name;
  } cases[] = {
      {"0 @I1@ INDI", "I1"},       {"0 @I1@ INDI", "I12"},      {"0 @I12@ INDI", "I1"},
      {"  000 @I1@ FAM", "I1"},    {"\t0@I1@", "I1"},           {"0 @I1", "I1"},
      {"0 I1@ INDI", "I1"},        {"1 @I1@ INDI", "I1"},       {"01 @I1@ INDI", "I1"},
      {"0", ""},                   {"", ""},                    {"0 @@ INDI", ""},
      {"x0 @I1@", "I1"},           {"0 @" + x19 + "YY@", x19},  {"0 @" + x19 + "@", x19 + "Y"},
      {"0 NOTE @I1@ INDI", "NOTE @I1"}, {"0 NOTE @I1@ INDI", "I1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line) + " " + c.name);
    const char* begin = c.line.c_str();
    const char* end = begin + c.line.size();
    // The expected outcome is computed, not listed. A match is checked in this process, where a
    // wrong refusal would end the whole test program; a mismatch must exit, so it runs in a child.
    if (headerOf(c.line, c.name)) {
      gedcom::checkRecordHeader(true, begin, end, c.name.c_str());
    } else {
      EXPECT_EXIT(gedcom::checkRecordHeader(true, begin, end, c.name.c_str()), ::testing::ExitedWithCode(255),
                  "do not match");
    }
  }
  // Line and name agree here, so it is the false alone that must make the check fail.
  EXPECT_EXIT(gedcom::checkRecordHeader(false, "0 @I1@ INDI", nullptr, "I1"), ::testing::ExitedWithCode(255),
              "do not match");
}

}  // namespace
