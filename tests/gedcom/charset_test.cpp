/*
 * Checks the conversion of single-byte GEDCOM text to UTF-8, from the tables for single bytes up
 * to whole strings. Expected characters come from the table files, read here and encoded by a
 * separate small UTF-8 encoder, so the tables in the code are compared with an independent source.
 * Other tests cover how a declared name selects a character set and how header lines are fed in
 * one at a time until the declaration is settled.
 */
#include "gedcom/charset.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using gedcom::Charset;

// The buffer is made for the largest growth, kConvertedBytesPerByte for each input byte, because
// convertText writes through a bare pointer. Its return value is the length used, and the string
// is then cut to it.
std::string converted(Charset set, const std::string& text) {
  std::string out(gedcom::kConvertedBytesPerByte * text.size(), '\0');
  out.resize(gedcom::convertText(set, text, out.data()));
  return out;
}

// Covers code points up to 0xFFFF in one to three bytes. 0xE9 gives 0xC0 | 3 and 0x80 | 0x29,
// which is C3 A9; 0x20AC gives E2 82 AC. The shifts bind tighter than & and |, so the unbracketed
// expressions group as intended.
std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// `combining` marks a character that attaches to a letter, which the table test has to convert
// together with a following character.
struct TableEntry {
  char32_t codePoint;
  bool combining;
};

// byte -> entry, as the table file lists it.
std::map<int, TableEntry> readTable(const std::string& name) {
  std::ifstream in(std::string(PEDCASCADE_SOURCE_DIR) + "/tests/data/charsets/" + name);
  EXPECT_TRUE(in) << name;
  std::map<int, TableEntry> table;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    // Columns are separated by tabs: the byte in hexadecimal, then the code point after a
    // two-character prefix that substr(2) skips. A line without a second column makes at() throw.
    // The combining flag needs more than three columns, so shorter lines count as spacing
    // characters.
    table[std::stoi(fields.at(0), nullptr, 16)] =
        TableEntry{static_cast<char32_t>(std::stoul(fields.at(1).substr(2), nullptr, 16)),
                   fields.size() > 3 && fields[2] == "combining"};
  }
  return table;
}

TEST(Charset, TablesInTheCodeAreTheTableFiles) {
  const std::pair<const char*, Charset> sets[] = {{"ansel.tsv", Charset::kAnsel},
                                                  {"cp1252.tsv", Charset::kCp1252},
                                                  {"cp437.tsv", Charset::kCp437},
                                                  {"cp850.tsv", Charset::kCp850},
                                                  {"macroman.tsv", Charset::kMacRoman}};
  for (const auto& [file, set] : sets) {
    auto table = readTable(file);
    // Without this check a missing or nearly empty file would make the loop below expect undefined
    // bytes almost everywhere.
    ASSERT_GT(table.size(), 60u) << file;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
      SCOPED_TRACE(std::string(file) + " byte " + std::to_string(byte));
      auto found = table.find(byte);
      // A byte that the file does not list must have code point 0, which stands for undefined.
      char32_t expected = found == table.end() ? 0 : found->second.codePoint;
      EXPECT_EQ(gedcom::codePointOf(set, static_cast<unsigned char>(byte)), expected);
      std::string one(1, static_cast<char>(byte));
      if (found == table.end()) {
        EXPECT_EQ(converted(set, one), one);  // undefined: kept as it is
      } else if (found->second.combining) {
        // ANSEL puts a mark before its letter and Unicode puts it after, so the mark followed by
        // "1" must come out as "1" followed by the mark.
        EXPECT_EQ(converted(set, one + "1"), std::string("1").append(utf8(expected)));  // no digit has a composed form
      } else {
        EXPECT_EQ(converted(set, one), utf8(expected));
      }
    }
  }
  // Latin-1 needs no table file, since each byte equals its code point.
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    EXPECT_EQ(gedcom::codePointOf(Charset::kLatin1, static_cast<unsigned char>(byte)), static_cast<char32_t>(byte));
  }
}

TEST(Charset, DeclaredNames) {
  const std::pair<const char*, Charset> cases[] = {
      {"ANSEL", Charset::kAnsel},        {" ansel  ", Charset::kAnsel},      {"ANSI", Charset::kCp1252},
      {"IBM WINDOWS", Charset::kCp1252}, {"Windows-1252", Charset::kCp1252}, {"CP1252", Charset::kCp1252},
      {"IBMPC", Charset::kCp437},        {"IBM PC", Charset::kCp437},        {"ibm dos", Charset::kCp437},
      {"CP437", Charset::kCp437},        {"cp850", Charset::kCp850},         {"MACINTOSH", Charset::kMacRoman},
      {"MacRoman", Charset::kMacRoman},  {"ISO-8859-1", Charset::kLatin1},   {"ISO8859-1", Charset::kLatin1},
      {"latin1", Charset::kLatin1},      {"UTF-8", Charset::kUnchanged},     {"ASCII", Charset::kUnchanged},
      {"UNICODE", Charset::kUnchanged},  {"", Charset::kUnchanged},          {"IBMPC2", Charset::kUnchanged},
  };
  // Case and surrounding spaces do not matter, but the whole name must match: IBMPC2 is not taken
  // for IBMPC. Unknown and empty names leave the text unchanged, as do UTF-8, ASCII and UNICODE.
  for (const auto& [name, set] : cases) EXPECT_EQ(gedcom::charsetNamed(name), set) << name;
}

Charset headOf(const std::vector<std::string>& lines) {
  gedcom::HeadCharset head;
  for (const auto& line : lines) {
    // feed returns false when it needs no further lines, and the loop stops there as a reader of a
    // file would.
    if (!head.feed(line)) break;
  }
  return head.charset();
}

TEST(Charset, FoundInTheHeaderOnly) {
  EXPECT_EQ(headOf({"0 HEAD", "1 SOUR PAF", "1 CHAR ANSEL", "0 @I1@ INDI"}), Charset::kAnsel);
  EXPECT_EQ(headOf({"\xEF\xBB\xBF" "0 HEAD", "1 CHAR IBMPC"}), Charset::kCp437);
  // The CHAR at level 2 is passed over, and of the two at level 1 the first one counts, so ANSI
  // gives kCp1252.
  EXPECT_EQ(headOf({"0 HEAD", "1 GEDC", "2 CHAR ANSEL", "1 CHAR ANSI", "1 CHAR ANSEL"}), Charset::kCp1252);
  EXPECT_EQ(headOf({"0 HEAD", "1 SOUR X", "0 @I1@ INDI", "1 CHAR ANSEL"}), Charset::kUnchanged);
  EXPECT_EQ(headOf({"0 @I1@ INDI", "1 CHAR ANSEL"}), Charset::kUnchanged);
  // The very first line has to be HEAD; even an empty line before it means that no declaration is
  // found.
  EXPECT_EQ(headOf({"", "0 HEAD", "1 CHAR ANSEL"}), Charset::kUnchanged);
  EXPECT_EQ(headOf({"0 HEAD", "1 CHAR UTF-8"}), Charset::kUnchanged);
}

TEST(Charset, AnselMarksFollowTheirLetterComposed) {
  const std::string eAcute = "\xC3\xA9";
  // Some literals are split because a hex escape takes in every hex digit that follows: "\xE2" "e"
  // is two characters, whereas joined together the e would become part of the escape.
  const std::pair<std::string, std::string> cases[] = {
      {"Caf\xE2" "e", "Caf" + eAcute},
      {"\xE2" "E", "\xC3\x89"},
      // Two marks on one letter: both follow it, composed where Unicode can.
      {"\xF2\xE3" "a", "\xE1\xBA\xAD"},  // a with dot below and circumflex
      {"\xE2" "x", "x\xCC\x81"},         // no composed form
      {"\xE2\xA5", "\xC7\xBC"},  // a spacing ANSEL letter takes the mark: AE with acute
      {"\xE2\xC7" "b", "\xC7\xCC\x81" "b"},  // an undefined byte, kept, with the mark after it
      {"ab\xE2", "ab\xCC\x81"},          // a mark at the end stands alone
      {"\xA1\xB1\xCF", "\xC5\x81\xC5\x82\xC3\x9F"},
  };
  for (const auto& [ansel, expected] : cases) {
    EXPECT_EQ(converted(Charset::kAnsel, ansel), expected) << testing::PrintToString(ansel);
  }
}

TEST(Charset, CodePagesAndUnchangedText) {
  // 0x81 has no character in this code page and passes through as a raw byte, while its neighbours
  // 0x80 and 0xE9 are converted.
  EXPECT_EQ(converted(Charset::kCp1252, "\x80 \x81 Ren\xE9"), "\xE2\x82\xAC \x81 Ren\xC3\xA9");
  EXPECT_EQ(converted(Charset::kCp437, "Fr\x82mont \xC9"), "Fr\xC3\xA9mont \xE2\x95\x94");
  EXPECT_EQ(converted(Charset::kCp850, "\x82\xD0"), "\xC3\xA9\xC3\xB0");
  EXPECT_EQ(converted(Charset::kMacRoman, "\x8E\xA5"), "\xC3\xA9\xE2\x80\xA2");
  // The same byte 0x80 that is the euro sign in code page 1252 is U+0080 here, encoded as C2 80.
  EXPECT_EQ(converted(Charset::kLatin1, "\xE9\x80"), "\xC3\xA9\xC2\x80");
  EXPECT_EQ(converted(Charset::kUnchanged, "e\xCC\x81 \xE9"), "e\xCC\x81 \xE9");  // NFD and stray bytes stay
  EXPECT_EQ(converted(Charset::kAnsel, "plain"), "plain");
}

}  // namespace
