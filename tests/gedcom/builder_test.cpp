/*
 * Runs the index builder on small GEDCOM texts and compares the resulting bytes, messages, file
 * times and directory contents with values worked out here. The fixture text puts three tags into
 * one hash bucket, and many of the tests write it, call buildIndex and read the .gdi, .gdr and
 * .gdm files back. Runs that should end the process happen in a death-test child, so its
 * redirected stdout, file size limit and current directory leave the parent untouched, while the
 * files it leaves on disk can be examined afterwards.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "gedcom/hash.h"
#include "gedcom/index.h"
#include "gedcom_fixture.h"
#include "platform/filestatus.h"
#include "support/test_support.h"

namespace {

using gedcomtest::GedcomTest;
using testsupport::fileExists;
using testsupport::readFile;
using testsupport::writeFile;

// The first `count` tags "T<n>" whose bucket is `bucket`.
std::vector<std::string> tagsOfBucket(std::int32_t bucket, std::size_t count) {
  // Candidates are tried in the order T0, T1, T2, so each run yields the same tags. The loop has
  // no upper bound and ends once `count` tags have hashed into the bucket, so `bucket` must be a
  // value that tagBucket can return.
  std::vector<std::string> tags;
  for (int n = 0; tags.size() < count; ++n) {
    std::string tag = testsupport::numbered("T", n);
    if (gedcom::tagBucket(tag.c_str()) == bucket) tags.push_back(tag);
  }
  return tags;
}

// A rin or mrin file entry as stored.
std::string rinEntry(const std::string& name, std::int32_t offset) {
  // The record starts zeroed and the copy stops at kRecordNameSize - 1 characters, so a long name
  // is cut and still ends in a zero byte, and the unused bytes have a fixed value for the
  // byte-for-byte comparisons.
  gedcom::RinRecord record = {};
  name.copy(record.name, gedcom::kRecordNameSize - 1);
  record.offset = offset;
  unsigned char bytes[gedcom::kRinRecordSize];
  gedcom::encodeRinRecord(record, bytes);
  return std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
}

// Sets the modification time of `path` in nanoseconds.
void setModified(const std::string& path, std::int64_t ns) {
  // utimensat takes whole seconds and a remainder below one second: 1500000001 ns becomes 1 s and
  // 500000001 ns. The access time is set to the same value. A failed ASSERT leaves this helper but
  // not the test that called it.
  timespec times[2];
  times[0].tv_sec = times[1].tv_sec = ns / 1000000000;
  times[0].tv_nsec = times[1].tv_nsec = ns % 1000000000;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The status is used without a check, so the file must exist; rebuilt() below tests fileExists
// first for that reason.
std::int64_t modified(const std::string& path) { return platform::fileStatus(path.c_str())->modifiedNs; }

// The rebuild test keeps the content of kIndexFiles[k] in built[k], so both depend on this order.
const char* const kIndexFiles[] = {"fixture.gdi", "fixture.gdr", "fixture.gdm"};

// Supplies a text that covers the builder's special cases. a_ and b_ stay empty until fixture()
// has run, so a test that names them must call it first.
class BuilderTest : public GedcomTest {
 protected:
  std::string fixture() {
    // Both tags hash like I1, which gives a chain of three: I1 is tag record 1, a_ is record 6 and
    // b_ is record 7.
    std::vector<std::string> shared = tagsOfBucket(2545, 2);  // the bucket of I1
    a_ = shared[0];
    b_ = shared[1];
    // A record line counts as a person or a family when it contains INDI or FAM, so the NOTE line
    // gets a family number and X1 gets one of each kind. S1 gets a tag record but no number. The
    // second I1 is reported, gets no tag record, yet takes a place in the rin file. I9 stands
    // after TRLR and is not indexed.
    return "0 HEAD\n1 CHAR ASCII\n"
           "0 @I1@ INDI\n1 NAME A /B/\n"
           "0 @F1@ FAM\n1 HUSB @I1@\n"
           "0 @S1@ SUBM\n"
           "0 @N1@ NOTE a FAM in capitals\n"
           "0 @X1@ INDI FAM\n"
           "0 @" + a_ + "@ INDI\n"
           "0 @I1@ INDI\n"
           "0 @" + b_ + "@ FAM\n"
           "0 TRLR\n"
           "0 @I9@ INDI\n";
  }

  std::string a_, b_;
};

TEST_F(BuilderTest, IndexFilesByteForByte) {
  std::string text = fixture();
  writeFile("fixture.ged", text);
  testing::internal::CaptureStdout();
  gedcom::buildIndex("fixture.ged");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error, fixture.ged has two tags of the same name.\n"
            "I1 found twice.  Ignoring second one.\n");

  // Finds the byte offset at which a line starts. The newline is part of the search, so a line
  // that merely begins with the same text does not match. For a repeated line this gives the first
  // one.
  auto at = [&text](const std::string& line) {
    auto position = text.find(line + "\n");
    EXPECT_NE(position, std::string::npos) << line;
    return static_cast<std::int32_t>(position);
  };
  // Searching from one byte past the first I1 line skips that line and finds the repeat, whose
  // offset belongs in the fourth rin entry.
  std::int32_t duplicate = static_cast<std::int32_t>(text.find("0 @I1@ INDI", at("0 @I1@ INDI") + 1));

  // The expected tag records in file order. `number` is the RIN of a person or the MRIN of a
  // family: a_ is the third INDI line after I1 and X1, so it has 3, and b_ is the fourth FAM line
  // after F1, N1 and X1, so it has 4.
  struct Tag {
    std::string name;
    std::int32_t offset, next, number;
  } tags[] = {
      {"I1", at("0 @I1@ INDI"), gedcom::tagRecordPosition(6), 1},  // chained to record 6
      {"F1", at("0 @F1@ FAM"), 0, 1},
      {"S1", at("0 @S1@ SUBM"), 0, 0},
      {"N1", at("0 @N1@ NOTE a FAM in capitals"), 0, 2},
      {"X1", at("0 @X1@ INDI FAM"), 0, 3},  // both kinds: its MRIN
      {a_, at("0 @" + a_ + "@ INDI"), gedcom::tagRecordPosition(7), 3},
      {b_, at("0 @" + b_ + "@ FAM"), 0, 4},
  };
  // Bucket heads are record numbers; each of these tags starts its own bucket.
  std::vector<std::int32_t> heads(16384, 0);
  // Records 6 and 7 are left out because they are reached through the chain from record 1, not
  // from a bucket head.
  for (int n : {1, 2, 3, 4, 5}) {
    std::int32_t bucket = gedcom::tagBucket(tags[n - 1].name.c_str());
    ASSERT_EQ(heads[bucket], 0) << "fixture tags must not share buckets";
    heads[bucket] = n;
  }
  // Confirms that 2545, written as a plain number in fixture(), is still the bucket of I1. A
  // changed hash function would stop the test here.
  ASSERT_EQ(heads[2545], 1);
  std::string gdi = gedcomtest::emptyTagIndex();
  for (std::int32_t b = 0; b < gedcom::kBucketCount; ++b) gedcomtest::putBucketHead(gdi, b, heads[b]);
  // Each record is put at the current end of the string, so the order of `tags` decides the record
  // numbers that the heads and `next` values refer to.
  for (const auto& tag : tags) {
    gedcomtest::putTagRecord(gdi, gdi.size(), gedcomtest::tagRecord(tag.name, tag.offset, tag.next, tag.number));
  }
  EXPECT_TRUE(readFile("fixture.gdi") == gdi);
  // Eight tagged records precede TRLR but seven tag records are stored, since the repeated I1 adds
  // none.
  EXPECT_EQ(readFile("fixture.gdi").size(), gedcomtest::emptyTagIndex(7).size());

  auto rin = rinEntry;
  EXPECT_EQ(readFile("fixture.gdr"), rin("I1", at("0 @I1@ INDI")) + rin("X1", at("0 @X1@ INDI FAM")) +
                                         rin(a_, at("0 @" + a_ + "@ INDI")) + rin("I1", duplicate));
  EXPECT_EQ(readFile("fixture.gdm"), rin("F1", at("0 @F1@ FAM")) +
                                         rin("N1", at("0 @N1@ NOTE a FAM in capitals")) +
                                         rin("X1", at("0 @X1@ INDI FAM")) + rin(b_, at("0 @" + b_ + "@ FAM")));
  // The build leaves its table behind and nothing else in the directory.
  EXPECT_EQ(gedcom::getHashPointer(2545), 1);
  EXPECT_EQ(testsupport::listDir("."),
            (std::vector<std::string>{"fixture.gdi", "fixture.gdm", "fixture.gdr", "fixture.ged"}));
}

// Record lines are found a batch at a time, beside the indexing: across many
// batches every record keeps its place in the file, whatever ends its lines.
TEST_F(BuilderTest, RecordsOfManyBatchesKeepTheirOrderAndPlaces) {
  std::string text = "0 HEAD\n1 CHAR ASCII\n";
  std::string expected;
  const char* ends[] = {"\n", "\r\n", "\r"};
  // Gives 12365 records. At k = 5000 and k = 10000 the tag is I1 again, and those repeats still
  // get rin entries.
  for (int k = 1; k <= 3 * 4096 + 77; ++k) {
    std::string tag = testsupport::numbered("I", k % 5000 == 0 ? 1 : k);  // a few repeats
    // The offset is taken before the record is appended, when the size of the text equals the
    // position where its line will start.
    expected += rinEntry(tag, static_cast<std::int32_t>(text.size()));
    // k % 3 and (k / 3) % 3 pair each line ending of the record line with each one of the NOTE
    // line over nine records, and the NOTE grows from 0 to 399 letters, so record lengths keep
    // changing.
    text += "0 @" + tag + "@ INDI" + ends[k % 3] + "1 NOTE " + std::string(static_cast<std::size_t>(k % 400), 'n') +
            ends[(k / 3) % 3];
  }
  writeFile("batches.ged", text + "0 TRLR\n");
  testing::internal::CaptureStdout();
  gedcom::buildIndex("batches.ged");
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(readFile("batches.gdr") == expected);
}

TEST_F(BuilderTest, NoRecordsGiveAnEmptyIndex) {
  writeFile("fixture.ged", "0 HEAD\n1 SOUR X\n0 TRLR\n");
  gedcom::buildIndex("fixture.ged");
  EXPECT_EQ(readFile("fixture.gdi"), gedcomtest::emptyTagIndex());
  EXPECT_EQ(readFile("fixture.gdr"), "");
  EXPECT_EQ(readFile("fixture.gdm"), "");
}

TEST_F(BuilderTest, LongXrefsAreCutTheSameWayEverywhere) {
  // The tag has 41 characters and its stored name 19. Lookup by the full tag or by its first 19
  // characters finds record 1, while 18 characters make a different name and give 0.
  std::string longTag = "P" + std::string(40, '7');
  openGedcom("fixture.ged", "0 @" + longTag + "@ INDI\n1 FAMS @" + longTag + "X@\n0 @F1@ FAM\n");
  EXPECT_EQ(std::string(gedcomtest::tagRecordAt(readFile("fixture.gdi"), gedcom::tagRecordPosition(1)).name),
            longTag.substr(0, 19));
  EXPECT_EQ(gedcomtest::tagToNumber(longTag.c_str()), 1);
  EXPECT_EQ(gedcomtest::tagToNumber(longTag.substr(0, 19).c_str()), 1);
  EXPECT_EQ(gedcomtest::tagToNumber(longTag.substr(0, 18).c_str()), 0);
}

TEST_F(BuilderTest, RebuildsAllThreeOnlyWhenOneIsMissingOrOlder) {
  writeFile("fixture.ged", fixture());
  testing::internal::CaptureStdout();
  gedcom::buildIndex("fixture.ged");
  testing::internal::GetCapturedStdout();
  std::vector<std::string> built;
  for (const char* name : kIndexFiles) built.push_back(readFile(name));
  std::int64_t gedcomTime = modified("fixture.ged");

  // Puts the files back with times `age` ns from the GEDCOM file's.
  auto mark = [&](std::int64_t age) {
    // Content is restored along with the times, because a rebuild or a removal in an earlier step
    // has changed the files.
    for (int k = 0; k < 3; ++k) {
      writeFile(kIndexFiles[k], built[k]);
      setModified(kIndexFiles[k], gedcomTime + age);
    }
  };
  // A rebuild writes the files anew: their times show it.
  auto rebuilt = [&] {
    std::int64_t before[3];
    // A missing file is noted as -1, which differs from the time of any file written by the
    // rebuild, so a recreated file counts as fresh.
    for (int k = 0; k < 3; ++k) before[k] = fileExists(kIndexFiles[k]) ? modified(kIndexFiles[k]) : -1;
    testing::internal::CaptureStdout();
    gedcom::buildIndex("fixture.ged");
    testing::internal::GetCapturedStdout();
    int fresh = 0;
    for (int k = 0; k < 3; ++k) {
      // The content must match whether or not a rebuild took place; the times alone tell the two
      // cases apart.
      EXPECT_EQ(readFile(kIndexFiles[k]), built[k]);
      if (modified(kIndexFiles[k]) != before[k]) ++fresh;
    }
    EXPECT_TRUE(fresh == 0 || fresh == 3) << "all three or none are rebuilt";
    return fresh == 3;
  };

  mark(0);  // equal times are up to date
  EXPECT_FALSE(rebuilt());
  mark(1000000000);
  EXPECT_FALSE(rebuilt());
  for (const char* older : kIndexFiles) {
    SCOPED_TRACE(older);
    mark(0);
    // Catches a comparison in whole seconds, which would take this file for current. The file
    // system has to store times to the nanosecond.
    setModified(older, gedcomTime - 1);  // one nanosecond older
    EXPECT_TRUE(rebuilt());
  }
  for (const char* missing : kIndexFiles) {
    SCOPED_TRACE(missing);
    mark(0);
    std::remove(missing);
    EXPECT_TRUE(rebuilt());
  }
  mark(0);
  setModified("fixture.ged", gedcomTime + 1);  // the GEDCOM file touched
  EXPECT_TRUE(rebuilt());
}

TEST_F(BuilderTest, CloseIndexDeletesTheFilesOnlyWhenAsked) {
  testing::internal::CaptureStdout();
  openGedcom("fixture.ged", fixture());
  testing::internal::GetCapturedStdout();
  // With false the files stay and can be opened again; the second call passes true and removes the
  // three index files but not the GEDCOM file.
  gedcom::closeIndex("fixture.ged", false);
  for (const char* name : kIndexFiles) EXPECT_TRUE(fileExists(name)) << name;
  gedcom::openIndex("fixture.ged");
  gedcom::closeIndex("fixture.ged", true);
  for (const char* name : kIndexFiles) EXPECT_FALSE(fileExists(name)) << name;
  EXPECT_TRUE(fileExists("fixture.ged"));
}

TEST_F(BuilderTest, Utf16FilesAreRefused) {
  for (std::string mark : {"\xFF\xFE", "\xFE\xFF"}) {
    SCOPED_TRACE(testing::PrintToString(mark));
    std::string wide = mark;
    // Each character is followed by a zero byte under both marks, so the two runs differ just in
    // their first two bytes.
    for (char c : std::string("0 @I1@ INDI\r\n")) wide += std::string{c, '\0'};
    writeFile("wide.ged", wide);
    EXPECT_EXIT(gedcom::buildIndex("wide.ged"), ::testing::ExitedWithCode(255),
                "^Unable to read wide.ged: it is encoded in UTF-16\n$");
    EXPECT_EQ(testsupport::listDir("."), std::vector<std::string>{"wide.ged"});
  }
  // A UTF-8 byte-order mark is no obstacle.
  openGedcom("narrow.ged", "\xEF\xBB\xBF" "0 HEAD\n0 @I1@ INDI\n1 SEX M\n");
  EXPECT_EQ(gedcom::rin_max(), 1);
}

TEST_F(BuilderTest, UnopenableFilesEndTheRun) {
  // An exit status of -1 or 255 reaches the parent as 255. The empty pattern accepts whatever is
  // on stderr; the message itself goes to stdout and is checked further down.
  EXPECT_EXIT(gedcom::buildIndex("missing.ged"), ::testing::ExitedWithCode(255), "");
  std::string out = dir_.file("stdout");
  writeFile("fixture.ged", fixture());
  // The child moves to another directory before building, so the GEDCOM file is given by its path
  // in dir_. The index files are created in the current directory, which is why fixture.gdi is the
  // one that fails.
  std::string gedcomPath = dir_.file("fixture.ged");
  EXPECT_EXIT(
      {
        std::freopen(out.c_str(), "w", stdout);
        // A current directory that no longer exists takes no files, even for root.
        mkdir("gone", 0755);
        chdir("gone");
        rmdir("../gone");
        gedcom::buildIndex(gedcomPath.c_str());
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_EQ(readFile(out), "Unable to open fixture.gdi for writting\nReason: No such file or directory\n");
  EXPECT_EXIT(
      {
        std::freopen(out.c_str(), "w", stdout);
        gedcom::buildIndex("missing.ged");
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_EQ(readFile(out), "Unable to open missing.ged\nReason: No such file or directory\n");
  // Opens, but cannot be read: no index is made from what little was read.
  ASSERT_EQ(mkdir("folder.ged", 0755), 0);
  EXPECT_EXIT(gedcom::buildIndex("folder.ged"), ::testing::ExitedWithCode(255),
              "^Unable to read folder.ged. Aborting\nReason: Is a directory\n$");
  EXPECT_FALSE(fileExists("folder.gdi"));
  EXPECT_FALSE(fileExists("folder.gdi.$$$"));
}

// buildIndex with stdout sent to `out` and files limited to `limit` bytes.
void buildLimited(const char* gedcomPath, long limit, const std::string& out) {
  // The order matters: a write beyond the limit raises SIGXFSZ, which ends the process by default.
  // With the signal ignored the write fails with EFBIG instead, and the builder can report "File
  // too large". The limit also covers the redirected stdout, whose text is short enough to fit.
  std::freopen(out.c_str(), "w", stdout);
  rlimit fileSize;
  fileSize.rlim_cur = fileSize.rlim_max = static_cast<rlim_t>(limit);
  setrlimit(RLIMIT_FSIZE, &fileSize);
  signal(SIGXFSZ, SIG_IGN);
  gedcom::buildIndex(gedcomPath);
}

// Runs buildIndex in a child whose files may not grow beyond `limit` bytes.
void buildWithFileLimit(const char* gedcomPath, long limit, const std::string& out,
                        const char* stderrPattern) {
  EXPECT_EXIT(buildLimited(gedcomPath, limit, out), ::testing::ExitedWithCode(255), stderrPattern);
}

TEST_F(BuilderTest, FailedWritesLeaveNoIndex) {
  std::string out = dir_.file("stdout");
  writeFile("fixture.ged", fixture());
  // At 65600 bytes the small rin and mrin files fit but the tag index does not, so the error names
  // fixture.gdi.
  buildWithFileLimit("fixture.ged", 65600, out, "^$");
  EXPECT_EQ(readFile(out), "Error, fixture.ged has two tags of the same name.\n"
                           "I1 found twice.  Ignoring second one.\n"
                           "Unable to write to index file fixture.gdi\n"
                           "Reason: File too large\n");
  EXPECT_EQ(testsupport::listDir("."), (std::vector<std::string>{"fixture.ged", "stdout"}));

  std::string many;
  // With 32 bytes to a tag record, 3000 records need 96000 bytes, so the tag index would not fit
  // in 10000 bytes either. The rin file is the one reported, so its failure comes first.
  for (int i = 1; i <= 3000; ++i) many += testsupport::numbered("0 @I", i) + "@ INDI\n";
  writeFile("many.ged", many);
  buildWithFileLimit("many.ged", 10000, out, "^$");
  EXPECT_EQ(readFile(out), "Unable to write to rin file many.gdr\nReason: File too large\n");
  EXPECT_EQ(testsupport::listDir("."),
            (std::vector<std::string>{"fixture.ged", "many.ged", "stdout"}));
}

TEST_F(BuilderTest, FailedRebuildLeavesNothingThatLooksCurrent) {
  std::string out = dir_.file("stdout");
  writeFile("fixture.ged", fixture());
  testing::internal::CaptureStdout();
  gedcom::buildIndex("fixture.ged");
  testing::internal::GetCapturedStdout();
  std::string before = readFile("fixture.gdi");
  std::int64_t indexTime = modified("fixture.gdi");
  // A new first record and a later time make the existing index out of date, so the limited run
  // has to attempt a rebuild.
  writeFile("fixture.ged", "0 @I77@ INDI\n" + fixture());
  setModified("fixture.ged", indexTime + 1);
  buildWithFileLimit("fixture.ged", 65600, out, "^$");
  EXPECT_TRUE(readFile(out).ends_with("Unable to write to index file fixture.gdi\nReason: File too large\n"));
  // The old files stay older than the GEDCOM file, so the next run rebuilds.
  for (const char* name : kIndexFiles) {
    ASSERT_TRUE(fileExists(name));
    EXPECT_LT(modified(name), modified("fixture.ged")) << name;
  }
  EXPECT_EQ(readFile("fixture.gdi"), before);
  testing::internal::CaptureStdout();
  gedcom::buildIndex("fixture.ged");
  testing::internal::GetCapturedStdout();
  // The limit was set in the child, so this rebuild succeeds. I77 adds one tag record of 32 bytes.
  EXPECT_EQ(readFile("fixture.gdi").size(), before.size() + 32);
}

TEST_F(BuilderTest, FailedRenameRemovesTheNewFiles) {
  writeFile("fixture.ged", fixture());
  // A directory bearing the name of an index file makes the rename onto it fail. The file inside
  // keeps the directory from being removed as an empty one.
  ASSERT_EQ(mkdir("fixture.gdr", 0755), 0);
  writeFile("fixture.gdr/keep", "x");
  EXPECT_EXIT(
      {
        std::freopen("/dev/null", "w", stdout);
        gedcom::buildIndex("fixture.ged");
      },
      ::testing::ExitedWithCode(255), "^Unable to rename fixture.gdr.* to fixture.gdr: ");
  EXPECT_EQ(testsupport::listDir("."), (std::vector<std::string>{"fixture.gdr", "fixture.ged"}));
  EXPECT_TRUE(fileExists("fixture.gdr/keep"));
}

// Repeated tags of every form are reported, once per repeat, whatever way
// the builder keeps them: numbered tags of the first prefixes, of later
// prefixes, with leading zeros or numbers too large for its maps, and tags
// of no such form. A plain set of names tells which ones repeat.
TEST_F(GedcomTest, RepeatedTagsOfEveryFormAreReported) {
  std::vector<std::string> tags;
  // Each round adds 13 tags, 520 in total. The last form repeats after 35 rounds, as its length
  // has period 5 and its letter period 7, so rounds 35 to 39 already repeat five tags.
  for (int n = 0; n < 40; ++n) {
    for (const char* prefix : {"I", "F", "S", "N", "P", "Q", "#", "ABCDE"}) {
      tags.push_back(testsupport::numbered(prefix, n));
    }
    tags.push_back(testsupport::numbered("I0", n));
    tags.push_back(testsupport::numbered("X", 8388600 + n));
    tags.push_back(testsupport::numbered("Z", 1000000000 + n));
    tags.push_back(testsupport::numbered("N", n) + "A");
    tags.push_back(std::string(static_cast<std::size_t>(n % 5 + 1), static_cast<char>('a' + n % 7)));
  }
  std::vector<std::string> order = tags;
  // Appends 174 repeats in scattered order. 7919 and 520 have no common factor, so different
  // values of i pick different positions.
  for (std::size_t i = 0; i < tags.size(); i += 3) order.push_back(tags[(i * 7919) % tags.size()]);
  std::string text = "0 HEAD\n";
  std::string expected;
  std::set<std::string> seen;
  for (const std::string& tag : order) {
    text += "0 @" + tag + "@ INDI\n";
    // insert reports false for a name already present, so a tag's third appearance adds a message
    // just as its second does.
    if (!seen.insert(tag).second) {
      expected += "Error, many.ged has two tags of the same name.\n" + tag + " found twice.  Ignoring second one.\n";
    }
  }
  writeFile("many.ged", text + "0 TRLR\n");
  testing::internal::CaptureStdout();
  gedcom::buildIndex("many.ged");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
  gedcom::openIndex("many.ged");
  EXPECT_EQ(gedcom::rin_max(), static_cast<std::int32_t>(order.size()));  // repeats count too
  for (const std::string& tag : seen) EXPECT_NE(gedcomtest::tagToNumber(tag.c_str()), 0) << tag;
  // The numbers stop at 39, and the I0 prefix gives I00 to I039, so I40 is a near miss that must
  // not be found.
  EXPECT_EQ(gedcomtest::tagToNumber("I40"), 0);
  gedcom::closeIndex("many.ged", true);
}

}  // namespace
