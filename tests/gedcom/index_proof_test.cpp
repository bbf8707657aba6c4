// The proof of reused index files: what a build of the file makes passes,
// whatever the file holds; any change to the files, or to the GEDCOM file
// under them, fails; a read that fails ends the run.
#include "gedcom/index_proof.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "gedcom/hash.h"
#include "gedcom/index.h"
#include "gedcom_fixture.h"
#include "support/test_support.h"

namespace {

using gedcomtest::GedcomTest;
using testsupport::readFile;
using testsupport::writeFile;

const char* const kIndexFiles[] = {"x.gdi", "x.gdr", "x.gdm"};

class IndexProofTest : public GedcomTest {
 protected:
  // Builds the index of `gedcom` as x.ged (its duplicate-tag messages held back).
  void build(const std::string& gedcom) {
    writeFile("x.ged", gedcom);
    testing::internal::CaptureStdout();
    gedcom::buildIndex("x.ged");
    testing::internal::GetCapturedStdout();
  }
  static bool proven() { return gedcom::indexMatchesGedcom("x.ged"); }
};

// Tags of every form the build meets: numbered ones of more prefixes than it
// keeps by number, others, tags seen twice of both kinds, tags cut at 19
// characters, records that are both or neither, and chains of one bucket.
std::string everyForm() {
  std::string text = "0 HEAD\n1 CHAR UTF-8\n";
  for (const char* prefix : {"I", "F", "S", "N", "R", "Q"}) {
    for (int n = 1; n <= 3; ++n) text += testsupport::numbered(std::string("0 @") + prefix, n) + "@ INDI\n";
  }
  text += "0 @I2@ INDI\n0 @Q3@ FAM\n";                                 // numbered, seen before
  text += "0 @odd-tag@ FAM\n0 @odd-tag@ INDI\n0 @I007@ SOUR\n";        // not numbered, seen before
  text += "0 @ABCDEFGHIJKLMNOPQRSTU@ INDI\n0 @ABCDEFGHIJKLMNOPQRSXY@ INDI\n";  // alike in 19 characters
  text += "0 @B1@ NOTE an INDI in a FAM\n0 @B2@ NOTE\n";
  for (int n = 0, found = 0; found < 6; ++n) {
    std::string tag = testsupport::numbered("C", n);
    if (gedcom::tagBucket(tag.c_str()) != 77) continue;
    text += "0 @" + tag + "@ INDI\n";
    ++found;
  }
  return text + "0 TRLR\n0 @Z1@ INDI\n";
}

TEST_F(IndexProofTest, WhatTheBuildMakesIsProven) {
  for (const std::string& gedcom : {everyForm(), std::string(), std::string("0 @I1@ INDI\n1 NAME A /B/")}) {
    SCOPED_TRACE(gedcom.substr(0, 40));
    build(gedcom);
    EXPECT_TRUE(proven());
  }
}

TEST_F(IndexProofTest, AnyChangeFailsTheProof) {
  build(everyForm());
  const std::string intact[3] = {readFile("x.gdi"), readFile("x.gdr"), readFile("x.gdm")};
  const std::string gedcom = readFile("x.ged");
  struct Change {
    const char* name;
    std::function<void()> apply;
  } changes[] = {
      {"a byte of a tag record's name", [&] { std::string b = intact[0]; b[gedcom::kBucketAreaSize + 2] ^= 1; writeFile("x.gdi", b); }},
      {"a byte of a rin entry's offset", [&] { std::string b = intact[1]; b[20 + 24 * 3] ^= 1; writeFile("x.gdr", b); }},
      {"a bucket head", [&] {
         std::string b = intact[0];
         b[4 * gedcom::tagBucket("I1")] = 0;
         writeFile("x.gdi", b);
       }},
      {"a chain's last link", [&] {
         std::string b = intact[0];
         b[gedcom::kBucketAreaSize + gedcom::kTagRecordSize * 7 + 24] = 1;
         writeFile("x.gdi", b);
       }},
      {"a record more", [&] { writeFile("x.gdi", intact[0] + std::string(gedcom::kTagRecordSize, '\0')); }},
      {"an entry fewer", [&] { writeFile("x.gdm", intact[2].substr(0, intact[2].size() - gedcom::kRinRecordSize)); }},
      {"rin and mrin files swapped", [&] {
         writeFile("x.gdr", intact[2]);
         writeFile("x.gdm", intact[1]);
       }},
      {"a record line more in the GEDCOM file", [&] { writeFile("x.ged", "0 @X9@ INDI\n" + gedcom); }},
      {"a tag changed in the GEDCOM file", [&] {
         std::string edited = gedcom;
         edited[edited.find("@S2@") + 2] = '9';
         writeFile("x.ged", edited);
       }},
      {"an index file gone", [&] { std::remove("x.gdm"); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    for (int k = 0; k < 3; ++k) writeFile(kIndexFiles[k], intact[k]);
    writeFile("x.ged", gedcom);
    ASSERT_TRUE(proven());
    change.apply();
    EXPECT_FALSE(proven());
  }
}

TEST_F(IndexProofTest, AReadThatFailsIsAnErrorNotAMismatch) {
  build("0 @I1@ INDI\n0 TRLR\n");
  // A folder opens for reading, but its reads fail.
  std::remove("x.ged");
  ASSERT_EQ(::mkdir("x.ged", 0755), 0);
  EXPECT_EXIT(proven(), ::testing::ExitedWithCode(255), "^Unable to read x.ged. Aborting\nReason: Is a directory\n$");
}

}  // namespace
