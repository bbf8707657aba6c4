/*
 * Checks that a GEDCOM cross-reference gives the same key whether it is cut out of a line or built
 * from plain text. The tests go from parsing a line, through comparing a key with a stored name
 * field, to equality and the hash bucket. Nineteen significant characters are the rule that ties
 * them together: whatever follows them must change neither the key, nor a match, nor the bucket.
 */
#include "gedcom/tag_key.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gedcom/index.h"

namespace {

TEST(LineXref, Table) {
  struct Case {
    std::string line;
    bool found;
    std::string xref;
    // The offset of the closing '@', as in "0 @I12@ INDI" where it is 6, or the length of the line
    // if there is no closing '@'. A name that is too long is cut to 19 characters in the key, yet
    // the end still lies behind the whole of it, at 31 for the 23 characters in the table.
    std::size_t end;  // where the cross-reference ends in the line
  } cases[] = {
      {"1 FAMS @F23@", true, "F23", 11},
      {"0 @I12@ INDI", true, "I12", 6},
      {"1 HUSB @I7", true, "I7", 10},
      {"1 SEX M", false, "", 7},
      {"1 CHIL @@", true, "", 8},
      {"1 WIFE @1234567890123456789@", true, "1234567890123456789", 27},
      {"1 WIFE @12345678901234567890XYZ@", true, "1234567890123456789", 31},
      {"1 NOTE @" + std::string(300, 'N'), true, std::string(19, 'N'), 308},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const char* line = c.line.c_str();
    gedcom::LineXref xref = gedcom::lineXref(line, line + c.line.size());
    EXPECT_EQ(xref.found, c.found);
    EXPECT_EQ(static_cast<std::size_t>(xref.end - line), c.end);
    EXPECT_EQ(std::string(xref.key.name), c.xref);
    // An empty reference such as "@@" is found but has length 0, so found and length must be
    // tested separately.
    EXPECT_EQ(xref.key.length(), c.xref.size());
    // The rest of the key is NUL, so that equal tags have equal keys.
    for (std::size_t i = c.xref.size(); i < sizeof xref.key.name; ++i) EXPECT_EQ(xref.key.name[i], '\0') << i;
    EXPECT_EQ(xref.key, gedcom::tagKeyOf(c.xref.c_str()));
  }
}

// A stored name is the tag when strncmp over 19 characters says so, whatever
// lies behind its NUL or its nineteenth character.
TEST(TagKey, IsStoredAtAsStrncmpOverNineteenCharacters) {
  const std::string x19(19, 'X');
  const std::string tags[] = {"", "I1", "I12", x19, x19.substr(0, 18)};
  const std::string stored[] = {"",  "I1",      "I12", std::string("I1\0garbage", 10), x19, x19 + "Y",
                                x19.substr(0, 18), x19.substr(0, 18) + "Z"};
  for (const std::string& tag : tags) {
    gedcom::TagKey key = gedcom::tagKeyOf(tag.c_str());
    for (const std::string& name : stored) {
      char field[gedcom::kRecordNameSize + 8];
      // Filler other than NUL makes a comparison that reads past the terminator show up as a
      // mismatch.
      std::memset(field, '#', sizeof field);
      std::memcpy(field, name.data(), name.size());
      if (name.size() < sizeof field) field[name.size()] = '\0';
      // With 19 X as the tag, the stored 19 X and "Y" still matches, while 18 X and "Z" differs at
      // the last compared character.
      bool expected = std::strncmp(field, key.name, gedcom::kXrefMaxLength) == 0;
      EXPECT_EQ(key.isStoredAt(field), expected) << tag << " against " << name;
    }
  }
}

TEST(TagKey, KeysOfTheSameNineteenCharactersAreEqual) {
  const std::string long1 = std::string(19, 'A') + "1";
  const std::string long2 = std::string(19, 'A') + "2";
  EXPECT_EQ(gedcom::tagKeyOf(long1.c_str()), gedcom::tagKeyOf(long2.c_str()));
  // The length argument ends the text before its NUL does, so only "I1" is taken from "I1x".
  EXPECT_EQ(gedcom::tagKeyOf("I1x", 2), gedcom::tagKeyOf("I1"));
  EXPECT_NE(gedcom::tagKeyOf("I1"), gedcom::tagKeyOf("I10"));
  EXPECT_NE(gedcom::tagKeyOf("I1"), gedcom::tagKeyOf("i1"));
  EXPECT_NE(gedcom::tagKeyOf(std::string(19, 'A').c_str()), gedcom::tagKeyOf(std::string(18, 'A').c_str()));
}

TEST(TagKey, BucketIsTheBucketOfItsText) {
  gedcom::resetModuleState();
  for (const char* tag : {"", "I1", "F1", "abc", "1234567890123456789"}) {
    EXPECT_EQ(gedcom::tagKeyOf(tag).bucket(), gedcom::tagBucket(tag)) << tag;
  }
  const std::string longTag = std::string(19, 'B') + "tail";
  // The key is built from all 23 characters but the bucket is compared with that of the first 19,
  // so the cut has to come before the hashing.
  EXPECT_EQ(gedcom::tagKeyOf(longTag.c_str()).bucket(), gedcom::tagBucket(longTag.substr(0, 19).c_str()));
}

}  // namespace
