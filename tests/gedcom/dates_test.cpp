#include "gedcom/dates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/date_model.h"

namespace {

// The date text of a DATE value; the value itself when nothing was removed.
std::string dateOf(const std::string& value) {
  std::string out(value.size() + gedcom::kCalendarGrowth, '\0');
  std::optional<std::size_t> length = gedcom::dateWithCalendarNames(value, out.data());
  return length ? out.substr(0, *length) : value;
}

bool changes(const std::string& value) {
  std::string out(value.size() + gedcom::kCalendarGrowth, '\0');
  return gedcom::dateWithCalendarNames(value, out.data()).has_value();
}

TEST(CalendarDates, EscapesAndWordsBecomeNames) {
  struct Case {
    const char* value;
    const char* date;
  } cases[] = {
      // GEDCOM 5 escapes, each calendar.
      {"@#DJULIAN@ 11 FEB 1731/32", "11 FEB 1731/32 (Julian)"},
      {"@#DFRENCH R@ 2 PLUV 1", "2 PLUV 1 (French Republican)"},
      {"@#DHEBREW@ 5 TSH 5780", "5 TSH 5780 (Hebrew)"},
      {"@#DROMAN@ 753", "753 (Roman)"},
      {"@#DUNKNOWN@ 1 JAN 10", "1 JAN 10 (unknown calendar)"},
      {"@#DGREGORIAN@ 1 JAN 1900", "1 JAN 1900"},
      {"@#DMAYAN@ 13 BAKTUN", "13 BAKTUN (MAYAN)"},
      {"@#Djulian@ 1700", "1700 (julian)"},
      // GEDCOM 7 words, whole words in upper case only.
      {"JULIAN 11 FEB 1731", "11 FEB 1731 (Julian)"},
      {"FRENCH_R 2 PLUV 1", "2 PLUV 1 (French Republican)"},
      {"HEBREW 5780", "5780 (Hebrew)"},
      {"GREGORIAN 1900", "1900"},
      {"BET JULIAN 1700 AND GREGORIAN 1750", "BET 1700 AND 1750 (Julian, Gregorian)"},
      {"1700 JULIAN", "1700 (Julian)"},
      // Several calendars: each once, in order of first appearance.
      {"BET @#DJULIAN@ 1700 AND @#DGREGORIAN@ 1750", "BET 1700 AND 1750 (Julian, Gregorian)"},
      {"FROM @#DGREGORIAN@ 1750 TO @#DJULIAN@ 1760", "FROM 1750 TO 1760 (Gregorian, Julian)"},
      {"FROM @#DJULIAN@ 1 TO @#DJULIAN@ 2", "FROM 1 TO 2 (Julian)"},
      {"FROM @#DFRENCH R@ 1 TO FRENCH_R 2", "FROM 1 TO 2 (French Republican)"},
      {"@#DGREGORIAN@ 1 AND @#DGREGORIAN@ 2", "1 AND 2"},
      // Blank runs collapse and the ends are trimmed once something was removed.
      {"  ABT   @#DJULIAN@   1700  ", "ABT 1700 (Julian)"},
      {"ABT\t@#DJULIAN@\t1700", "ABT 1700 (Julian)"},
      {"@#DJULIAN@1700", "1700 (Julian)"},
      {"@#DJULIAN@", " (Julian)"},
      // An empty name names no calendar.
      {"@#D@ 1700", "1700"},
      {"@#D@ 1700 @#DJULIAN@", "1700 (Julian)"},
  };
  for (const Case& c : cases) EXPECT_EQ(dateOf(c.value), c.date) << c.value;
}

TEST(CalendarDates, DatesWithoutCalendarsStayAsWritten) {
  for (const char* value : {"ABT    1969", "  1 JAN 1900 ", "@#DJULIAN 1700", "@#D", "julian 1700", "JULIANS 1700",
                            "XJULIAN 1700", "JULIAN_ 1", "FRENCH R 1", "@JULIAN@ 1", "@#dJULIAN@ 1", "1700 (Julian)",
                            ""}) {
    EXPECT_FALSE(changes(value)) << value;
  }
}

// The names can be longer than what they replace; the room given holds the longest.
TEST(CalendarDates, TheGrowthStaysWithinItsRoom) {
  const std::string value = "FRENCH_R @#DUNKNOWN@ JULIAN HEBREW GREGORIAN";
  std::string out(value.size() + gedcom::kCalendarGrowth, '#');
  std::optional<std::size_t> length = gedcom::dateWithCalendarNames(value, out.data());
  ASSERT_TRUE(length.has_value());
  EXPECT_EQ(out.substr(0, *length), " (French Republican, unknown calendar, Julian, Hebrew, Gregorian)");
  EXPECT_LE(*length, value.size() + gedcom::kCalendarGrowth);
}

}  // namespace

namespace {


// Dates made of the pieces that matter, next to each other in every way:
// the quick look for a calendar must find what the whole reading finds.
TEST(CalendarDates, EveryMixOfPiecesReadsAsThePlainRule) {
  const char* pieces[] = {"@#D", "@", "#", "D", "JULIAN", "GREGORIAN", "HEBREW", "FRENCH_R", "FRENCH R", "ROMAN",
                          " ", "  ", "\t", "1", "JAN", "F", "J", "x", "julian", "_"};
  std::mt19937 random(18);
  for (int round = 0; round < 20000; ++round) {
    std::string value;
    for (unsigned n = random() % 8; n > 0; --n) value += pieces[random() % std::size(pieces)];
    ASSERT_EQ(dateOf(value), testsupport::plainCalendarDate(value)) << testing::PrintToString(value);
  }
}

}  // namespace
