#include "text/characters.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using text::cutToBytes;
using text::cutToColumns;
using text::textColumns;

// e with acute: composed, and e followed by the combining acute accent.
const std::string kEacute = "\xC3\xA9";
const std::string kAcute = "\xCC\x81";
const std::string kHan = "\xE4\xB8\xAD";           // U+4E2D, wide
const std::string kFullA = "\xEF\xBC\xA1";         // U+FF21, fullwidth
const std::string kEmoji = "\xF0\x9F\x98\x80";     // U+1F600, wide
const std::string kCircle = "\xE2\x83\x9D";        // U+20DD, enclosing mark
const std::string kMc = "\xE0\xA4\xBE";            // U+093E, spacing mark (Mc)

TEST(Utf8, ValidAndInvalidSequences) {
  struct Case {
    std::string bytes;
    std::size_t length;
    char32_t codePoint;
  } cases[] = {
      {"A", 1, U'A'},
      {kEacute, 2, 0xE9},
      {kHan, 3, 0x4E2D},
      {kEmoji, 4, 0x1F600},
      {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"\xC0\x80", 0, 0},          // overlong
      {"\xE0\x80\x80", 0, 0},      // overlong
      {"\xF0\x80\x80\x80", 0, 0},  // overlong
      {"\xED\xA0\x80", 0, 0},      // surrogate
      {"\xF4\x90\x80\x80", 0, 0},  // above U+10FFFF
      {"\xC3", 0, 0},              // incomplete
      {"\xE4\xB8", 0, 0},          // incomplete
      {"\x80", 0, 0},              // lone continuation
      {"\xFF", 0, 0},
      {"\xC3(", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    char32_t codePoint = 0;
    EXPECT_EQ(text::decodeUtf8(c.bytes, codePoint), c.length);
    if (c.length != 0) {
      EXPECT_EQ(codePoint, c.codePoint);
    }
  }
}

TEST(Columns, OfTexts) {
  struct Case {
    std::string text;
    std::size_t columns;
  } cases[] = {
      {"", 0},
      {"Smith", 5},
      {"M" + kEacute + "dicis", 7},
      {"Me" + kAcute + "dicis", 7},
      {kAcute, 0},                       // a mark alone
      {kHan + kHan, 4},
      {kFullA, 2},
      {kEmoji + "x", 3},
      {"a" + kCircle, 1},
      {kMc, 1},
      {"\xE9t\xE9", 3},                  // Latin-1 bytes: stray, one each
      {"\xE4\xB8", 2},                   // incomplete sequence: two stray bytes
      {"&amp;", 5},                      // text, not an entity yet
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(textColumns(c.text), c.columns);
  }
}

TEST(Columns, CutsKeepWholeCharactersWithTheirMarks) {
  struct Case {
    std::string text;
    std::size_t limit;
    std::string kept;
    std::size_t columns;
  } cases[] = {
      {"Smith", 3, "Smi", 3},
      {"Smith", 9, "Smith", 5},
      {"Ab" + kEacute + "c", 3, "Ab" + kEacute, 3},
      {"Abe" + kAcute + "c", 3, "Abe" + kAcute, 3},
      {"Abe" + kAcute + kAcute + "c", 3, "Abe" + kAcute + kAcute, 3},
      {"Abe" + kAcute, 2, "Ab", 2},
      {kHan + kHan + kHan, 5, kHan + kHan, 4},       // a wide character passing the limit is left out
      {"a" + kHan, 2, "a", 1},
      {kEmoji + kEmoji, 3, kEmoji, 2},
      {"a" + kCircle + "b", 1, "a" + kCircle, 1},
      {kAcute + "ab", 1, kAcute + "a", 1},           // a leading mark is its own 0-column character
      {"\xE9" + kAcute + "ab", 2, "\xE9" + kAcute + "a", 2},  // a mark after a stray byte as well
      {"\xE9\xE9\xE9", 2, "\xE9\xE9", 2},
      {"abc\xE4\xB8", 4, "abc\xE4", 4},               // an incomplete sequence is stray bytes
      {std::string(35, 'a') + kEacute + "b", 36, std::string(35, 'a') + kEacute, 36},
      {std::string(35, 'a') + kHan, 36, std::string(35, 'a'), 35},
      {"x", 0, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text) + " to " + std::to_string(c.limit));
    text::Cut cut = cutToColumns(c.text, c.limit);
    EXPECT_EQ(c.text.substr(0, cut.bytes), c.kept);
    EXPECT_EQ(cut.columns, c.columns);
    EXPECT_EQ(text::bytesWithinColumns(c.text, c.limit), cut.bytes);
  }
}

TEST(Columns, ByteCutsNeverSplitACharacter) {
  struct Case {
    std::string text;
    std::size_t bytes;
    std::size_t kept;
  } cases[] = {
      {"abcdef", 4, 4},
      {"ab" + kEacute, 3, 2},
      {"ab" + kEacute, 4, 4},
      {"abe" + kAcute, 4, 2},
      {"a" + kEmoji, 4, 1},
      {"abc\xFF\xFF", 4, 4},
      {"ab", 9, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(cutToBytes(c.text, c.bytes), c.kept);
  }
}

TEST(Columns, LastCharacterStartsBeforeItsMarks) {
  EXPECT_EQ(text::lastClusterStart(""), 0u);
  EXPECT_EQ(text::lastClusterStart("abc"), 2u);
  EXPECT_EQ(text::lastClusterStart("ae" + kAcute + kAcute), 1u);
  EXPECT_EQ(text::lastClusterStart("a" + kHan), 1u);
  EXPECT_EQ(text::lastClusterStart("a\xE9" + kAcute), 2u);  // the mark after a stray byte stands alone
}

}  // namespace

namespace {

TEST(Unaccented, MarksDroppedNonAsciiFolded) {
  const std::pair<std::string, std::string> cases[] = {
      {"de M\xC3\x89" "DICIS Catherine", "de MEDICIS Catherine"},  // composed
      {"de ME\xCC\x81" "DICIS", "de MEDICIS"},                     // decomposed
      {"\xC3\x98rsted", "\xC3\xB8rsted"},                          // no decomposition: folded
      {"\xCE\xA3\xCE\xAC", "\xCF\x83\xCE\xB1"},                    // Greek: folded, tonos dropped
      {"Stra\xC3\x9F" "e", "Stra\xC3\x9F" "e"},                    // simple folding keeps sharp s
      {"\xE4\xB8\xAD", "\xE4\xB8\xAD"},
      {"a\xE2\x83\x9D", "a\xE2\x83\x9D"},                          // enclosing marks stay
      {"Ren\xE9 \xC3\x89", "Ren\xE9 E"},                           // a stray byte stays
      {"SMITH John", "SMITH John"},
  };
  for (const auto& [text, key] : cases) {
    std::string out = "<";
    text::appendUnaccentedFolded(text, out);
    EXPECT_EQ(out, "<" + key) << testing::PrintToString(text);
  }
}

TEST(Composed, MarksJoinTheirLetterWhereUnicodeHasTheCharacter) {
  const std::pair<std::u32string, std::string> cases[] = {
      {U"e\u0301", kEacute},
      {U"Me\u0301dicis", "M" + kEacute + "dicis"},
      {U"\u0301a", kAcute + "a"},       // a mark before its letter stays where it is
      {U"q\u20DD", "q" + kCircle},      // no composed form: as it was
      {U"", ""},
  };
  for (const auto& [points, expected] : cases) {
    std::string out = "<";
    text::appendComposed(points, out);
    EXPECT_EQ(out, "<" + expected) << testing::PrintToString(expected);
  }
}

}  // namespace

namespace {

// The word-wise check against a byte-by-byte look, for every length up to
// five words and a high byte at every place (or none).
TEST(Ascii, EveryLengthAndEveryPlaceOfAHighByte) {
  for (std::size_t length = 0; length <= 40; ++length) {
    for (std::size_t high = 0; high <= length; ++high) {
      std::string text(length, 'a');
      if (high < length) text[high] = '\x80';
      bool plain = true;
      for (char c : text) plain = plain && static_cast<unsigned char>(c) < 0x80;
      EXPECT_EQ(text::isAscii(text), plain) << length << " " << high;
      // The bytes around the text are never looked at.
      std::string framed = "\xFF" + text + "\xFF";
      EXPECT_EQ(text::isAscii(std::string_view(framed).substr(1, length)), plain) << length << " " << high;
    }
  }
}

// The shortcut for ASCII texts gives what the character-by-character cut gives.
TEST(Columns, AsciiCutsAsTheCharacterByCharacterCut) {
  for (const std::string& text : {std::string(), std::string("a"), std::string("Smith"), std::string(60, 'x'),
                                  std::string("Clark County, Ohio, United States of America")}) {
    for (std::size_t columns = 0; columns <= text.size() + 2; ++columns) {
      text::Cut general{0, 0};
      while (general.bytes < text.size()) {
        text::Cluster cluster = text::clusterAt(std::string_view(text).substr(general.bytes));
        if (general.columns + cluster.columns > columns) break;
        general.bytes += cluster.bytes;
        general.columns += cluster.columns;
      }
      text::Cut cut = cutToColumns(text, columns);
      EXPECT_EQ(cut.bytes, general.bytes) << text << " " << columns;
      EXPECT_EQ(cut.columns, general.columns) << text << " " << columns;
      EXPECT_EQ(textColumns(text), text.size());
    }
  }
}

}  // namespace
