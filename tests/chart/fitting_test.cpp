/*
 * Exercises the fitting of names, places, dates and fixed-size character fields to a limited room.
 * Name tests build a PersonRecord, pass it through putName in both orders and compare the
 * resulting strings. For names and places a width allows one column less of text, so 100 leaves
 * 99, while overlayText takes its width as a plain character count. Room is measured in columns
 * but returned lengths are in bytes, which differ for non-ASCII text. The tests share no state and
 * can run in any order.
 */
#include "chart/fitting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

gedcom::PersonRecord named(const char* first, const char* other, const char* surname, const char* suffix = "") {
  // Zeroing the record leaves every field not set here empty. The strcpy calls check no bounds, so
  // callers must pass parts that fit their fields with the NUL.
  gedcom::PersonRecord person{};
  std::strcpy(person.firstGivenName, first);
  std::strcpy(person.otherGivenNames, other);
  std::strcpy(person.surname, surname);
  std::strcpy(person.suffix, suffix);
  return person;
}

// The name in `order` fitted to `width`, as putName writes it.
std::string fitted(const gedcom::PersonRecord& person, chart::NameOrder order, std::int16_t width) {
  char out[chart::kNameTextSize];
  std::size_t length = chart::putName(out, person, chart::nameFieldLengths(person), order, width);
  // Pins two promises at once: putName ends the text with a NUL, and the length it returns leaves
  // that NUL out. It is EXPECT because ASSERT works only in functions returning void.
  EXPECT_EQ(length, std::strlen(out));
  return std::string(out, length);
}

std::string fullName(const gedcom::PersonRecord& person, std::int16_t width) {
  return fitted(person, chart::NameOrder::kGivenFirst, width);
}

std::string indexName(const gedcom::PersonRecord& person, std::int16_t width) {
  return fitted(person, chart::NameOrder::kSurnameFirst, width);
}

// What placeLength keeps of `place` in `width`.
std::string tidyPlace(const char* place, std::int16_t width) {
  // placeLength returns a byte count, so what it keeps is always a prefix of the place; nothing
  // inside the text is rewritten.
  return std::string(place, chart::placeLength(place, std::strlen(place), width));
}

TEST(OverlayText, EndsTheTextOnlyWhenItOverwroteTheEnd) {
  // The 'c' of "abc" lands on the NUL at index 2, so a new one is needed at index 3. Without it
  // the text would read on into the Q's, up to the NUL in the last byte.
  char shorter[8] = {'x', 'y', '\0', 'Q', 'Q', 'Q', 'Q', '\0'};
  chart::overlayText(shorter, "abc", 36);
  EXPECT_STREQ(shorter, "abc");

  // Here the old end is untouched, so the tail "yz" must survive; a NUL written after "ab" would
  // lose it.
  char longer[] = "wxyz";
  chart::overlayText(longer, "ab", 36);
  EXPECT_STREQ(longer, "abyz");

  char cut[] = "wxyz";
  chart::overlayText(cut, "abc", 2);
  EXPECT_STREQ(cut, "abyz");

  char none[] = "wxyz";
  chart::overlayText(none, "abc", 0);
  chart::overlayText(none, "abc", -3);
  EXPECT_STREQ(none, "wxyz");
}

struct NameCase {
  const char* first;
  const char* other;
  const char* surname;
  const char* suffix;
  // Passed to putName as it stands; the expected texts take at most width - 1 columns.
  std::int16_t width;
  const char* fullName;
  const char* indexName;
};

// The instantiation prefix makes these run as Cases/NameFitting, apart from the plain TESTs that
// also use the name NameFitting.
class NameFitting : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameFitting, BothOrders) {
  const NameCase& c = GetParam();
  gedcom::PersonRecord person = named(c.first, c.other, c.surname, c.suffix);
  EXPECT_EQ(fullName(person, c.width), c.fullName);
  EXPECT_EQ(indexName(person, c.width), c.indexName);
}

// Width 12 leaves 11 columns for the 16 of "John Henry Smith": Henry gives up 4 and John 1, making
// "Joh H Smith". Width 8 leaves 7, so John also drops to "J" and Smith loses 2. A part that is not
// first in its order brings its own blank even when the first is empty, hence " Smith" and "
// John". With "Jr" in width 14, "John H Smith J" is one column too long, and dropping the J takes
// its blank too, leaving 12 of 13 columns used.
INSTANTIATE_TEST_SUITE_P(
    Cases, NameFitting,
    ::testing::Values(NameCase{"John", "Henry", "Smith", "", 100, "John Henry Smith", "Smith John Henry"},
                      // Other given names shrink first, to one character, then the first given name.
                      NameCase{"John", "Henry", "Smith", "", 12, "Joh H Smith", "Smith Joh H"},
                      NameCase{"John", "Henry", "Smith", "", 8, "J H Smi", "Smi J H"},
                      NameCase{"", "", "Smith", "", 100, " Smith", "Smith"},
                      NameCase{"John", "", "", "", 100, "John", " John"},
                      NameCase{"John", "", "Smith", "", 100, "John Smith", "Smith John"},
                      NameCase{"", "Henry", "Smith", "", 100, " Henry Smith", "Smith Henry"},
                      // No name part at all.
                      NameCase{"", "", "", "", 100, "(no name)", "(no name)"},
                      NameCase{"", "", "", "", 6, "(no n", "(no n"},
                      // The suffix follows everything; it goes after the other given
                      // names, its blank with its last character, before the first given name.
                      NameCase{"Donald", "John", "Trump", "II", 100, "Donald John Trump II", "Trump Donald John II"},
                      NameCase{"John", "Henry", "Smith", "Jr", 17, "John He Smith Jr", "Smith John He Jr"},
                      NameCase{"John", "Henry", "Smith", "Jr", 16, "John H Smith Jr", "Smith John H Jr"},
                      NameCase{"John", "Henry", "Smith", "Jr", 15, "John H Smith J", "Smith John H J"},
                      NameCase{"John", "Henry", "Smith", "Jr", 14, "John H Smith", "Smith John H"},
                      NameCase{"John", "Henry", "Smith", "Jr", 12, "Joh H Smith", "Smith Joh H"},
                      NameCase{"John", "", "Smith", "III", 12, "John Smith", "Smith John"},
                      NameCase{"", "", "Smith", "Jr", 100, " Smith Jr", "Smith Jr"},
                      NameCase{"Li", "", "Wang", "\xE4\xB8\xAD\xE4\xB8\xAD", 12, "Li Wang \xE4\xB8\xAD",
                               "Wang Li \xE4\xB8\xAD"},
                      NameCase{"Li", "", "Wang", "\xE4\xB8\xAD\xE4\xB8\xAD", 10, "Li Wang", "Wang Li"},
                      // Columns, not bytes: a character goes with its marks, a wide one counts two.
                      NameCase{"Je\xCC\x81ro\xCC\x82me", "Henri", "Smith", "", 12, "Je\xCC\x81r H Smith",
                               "Smith Je\xCC\x81r H"},
                      NameCase{"J\xC3\xA9r\xC3\xB4me", "Henri", "Smith", "", 12, "J\xC3\xA9r H Smith",
                               "Smith J\xC3\xA9r H"},
                      NameCase{"\xE4\xB8\xAD\xE4\xB8\xAD", "\xE6\x96\x87", "Li", "", 8,
                               "\xE4\xB8\xAD \xE6\x96\x87 L", "L \xE4\xB8\xAD \xE6\x96\x87"},
                      // A given name keeps one character, whatever its width; then the surname goes.
                      NameCase{"\xE4\xB8\xAD\xE4\xB8\xAD", "", "\xE6\x96\x87\xE6\x96\x87\xE6\x96\x87", "", 5,
                               "\xE4\xB8\xAD ", " \xE4\xB8\xAD"}));

TEST(NameFitting, ThreePartsOfWideCharactersFitIn98Columns) {
  std::string han, full, wen;
  for (int i = 0; i < 24; ++i) {
    han += "\xE4\xB8\xAD";   // U+4E2D
    full += "\xEF\xBC\xA1";  // U+FF21
    wen += "\xE6\x96\x87";   // U+6587
  }
  // Each part is 48 columns but 72 bytes. Of the 99 columns, the surname, one wide other name and
  // two blanks take 52; the 47 left hold only 23 wide characters, so one column stays unused.
  gedcom::PersonRecord person = named(han.c_str(), full.c_str(), wen.c_str());
  // 23 wide characters, a blank, one, a blank, the whole surname: 98 columns.
  std::string first23 = han.substr(0, 23 * 3);
  EXPECT_EQ(fullName(person, 100), first23 + " \xEF\xBC\xA1 " + wen);
  EXPECT_EQ(indexName(person, 100), wen + " " + first23 + " \xEF\xBC\xA1");
}

TEST(NameFitting, ThreeLongPartsFitIn99Characters) {
  std::string part(49, 'a');
  std::string other(49, 'o');
  std::string surname(49, 's');
  gedcom::PersonRecord person = named(part.c_str(), other.c_str(), surname.c_str());
  // 47 + blank + 1 + blank + 49: the other given names went to 1, then the first lost 2.
  EXPECT_EQ(fullName(person, 100), std::string(47, 'a') + " o " + surname);
  EXPECT_EQ(indexName(person, 100), surname + " " + std::string(47, 'a') + " o");
}

// At most ten comma-separated parts are kept, and the tenth comma goes with whatever follows it.
// That is why ",,,,,,,,,,x" keeps nine commas. Otherwise trailing blanks go first and then a
// single comma: "Boston, " becomes "Boston", but "A,," still ends in one.
TEST(PlaceLength, Cases) {
  struct Case {
    const char* place;
    const char* expected;
  } cases[] = {
      {"Boston, Suffolk, Massachusetts", "Boston, Suffolk, Massachusetts"},
      {"Boston, ", "Boston"},
      {"A,,", "A,"},
      {"a,b,c,d,e,f,g,h,i,j,k", "a,b,c,d,e,f,g,h,i,j"},
      {"a,b,c,d,e,f,g,h,i,j,", "a,b,c,d,e,f,g,h,i,j"},
      {",,,,,,,,,,x", ",,,,,,,,,"},
      {"a,b,c,d,e,f,g,h,i,jk", "a,b,c,d,e,f,g,h,i,jk"},
      {",Lead,,Middle", ",Lead,,Middle"},
      {"Trail   ", "Trail"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tidyPlace(c.place, 100), c.expected) << c.place;
    // Narrower widths keep as many columns of the tidy place as they have.
    const std::string tidy = c.expected;
    for (std::int16_t width : {5, 1, 0}) {
      // Widths 1 and 0 both leave no room. The test on width keeps 0 - 1 from turning into a huge
      // size_t.
      std::size_t room = width > 0 ? static_cast<std::size_t>(width - 1) : 0;
      // The narrow cut comes after the tidying and is not tidied again: "a,b,c,..." in width 5
      // gives "a,b,", trailing comma included.
      EXPECT_EQ(tidyPlace(c.place, width), tidy.substr(0, room)) << c.place << " in " << width;
    }
  }
}

TEST(EventDate, CopiesTheDate) {
  gedcom::EventFact event{};
  std::strcpy(event.date, "12 JAN 1900");
  char out[sizeof event.date];
  EXPECT_STREQ(chart::eventDate(out, event), "12 JAN 1900");
  EXPECT_EQ(chart::eventDateLength(event), 11u);
  // Only the first byte is cleared; "2 JAN 1900" still follows it, so this also shows that reading
  // stops at the first NUL.
  event.date[0] = '\0';
  EXPECT_STREQ(chart::eventDate(out, event), "");
  EXPECT_EQ(chart::eventDateLength(event), 0u);
  // A date that fills the field without a terminator stops one short of it.
  std::memset(event.date, 'x', sizeof event.date);
  EXPECT_EQ(std::string(chart::eventDate(out, event)), std::string(sizeof event.date - 1, 'x'));
  EXPECT_EQ(chart::eventDateLength(event), sizeof event.date - 1);
}

}  // namespace

namespace {

// A field of N bytes filled with 'x' and a NUL at `end` (none when end >= N).
template <std::size_t N>
struct Field {
  char bytes[N];
  explicit Field(std::size_t end) {
    std::memset(bytes, 'x', N);
    // The guard lets end == N mean a field without a terminator, and keeps the write inside the
    // array. Bytes after the NUL stay 'x', so running past it would give a wrong length.
    if (end < N) bytes[end] = '\0';
  }
};

template <std::size_t N>
void expectFieldLengthsAsStrnlen() {
  // The loop includes N itself, the unterminated field, for which strnlen gives N. Only the array
  // is passed to fieldLength, so its limit has to come from the array's type.
  for (std::size_t end = 0; end <= N; ++end) {
    Field<N> field(end);
    EXPECT_EQ(chart::fieldLength(field.bytes), strnlen(field.bytes, N)) << "field of " << N << ", NUL at " << end;
  }
}

TEST(FieldLength, IsStrnlenOverTheWholeFieldForEveryPlaceOfTheNul) {
  expectFieldLengthsAsStrnlen<16>();
  expectFieldLengthsAsStrnlen<20>();
  expectFieldLengthsAsStrnlen<32>();
  expectFieldLengthsAsStrnlen<50>();
}

TEST(FieldLength, FindsTheFirstOfSeveralNuls) {
  char field[50];
  std::memset(field, 'y', sizeof field);
  field[40] = '\0';
  field[17] = '\0';
  EXPECT_EQ(chart::fieldLength(field), 17u);
}

}  // namespace

namespace {

// Each letter a to z as a two-byte letter of one column (U+00E0 and on), and back.
std::string widened(const std::string& ascii) {
  // Takes only a to z, which map to U+00E0 to U+00F9 and so always need two UTF-8 bytes. For
  // example 'b' gives 0xE1, written as C3 A1.
  std::string out;
  for (char c : ascii) {
    unsigned code = 0xE0 + static_cast<unsigned>(c - 'a');
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

std::string narrowed(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    // Blanks between parts, and the "(no name)" written when all four are empty, are ASCII in both
    // versions and pass through unchanged.
    if (byte < 0x80) {
      out += text[i];
      continue;
    }
    // Undoes widened: C3 A1 gives 3 << 6 | 0x21 = 0xE1, which is 'b'. The ++i consumes the second
    // byte, so this reads two-byte characters only.
    unsigned code = (byte & 0x1F) << 6 | (static_cast<unsigned char>(text[++i]) & 0x3F);
    out += static_cast<char>('a' + (code - 0xE0));
  }
  return out;
}

// Both versions of a name have the same columns but different byte counts, so any cut made by
// bytes instead of columns shows up as a difference. The fixed seed repeats the same 400 rounds on
// each run.
TEST(NameFitting, AsciiNamesFitAsTheSameNamesInOtherLetters) {
  std::mt19937 random(5);
  for (int round = 0; round < 400; ++round) {
    std::string parts[4];
    for (std::string& part : parts) {
      // Gives 0 to 49 letters, so empty parts occur too. The widened copy doubles that to at most
      // 98 bytes, which the record's field must hold along with the NUL.
      for (unsigned n = random() % 50; n > 0; --n) part += static_cast<char>('a' + random() % 26);
    }
    // Widths run from 5 to 104, from room for hardly more than initials to room for most short
    // names.
    auto width = static_cast<std::int16_t>(5 + random() % 100);
    gedcom::PersonRecord ascii = named(parts[0].c_str(), parts[1].c_str(), parts[2].c_str(), parts[3].c_str());
    gedcom::PersonRecord other = named(widened(parts[0]).c_str(), widened(parts[1]).c_str(),
                                       widened(parts[2]).c_str(), widened(parts[3]).c_str());
    ASSERT_EQ(fullName(ascii, width), narrowed(fullName(other, width)))
        << parts[0] << " " << parts[1] << " " << parts[2] << " " << parts[3] << " in " << width;
    ASSERT_EQ(indexName(ascii, width), narrowed(indexName(other, width)));
  }
}

}  // namespace
