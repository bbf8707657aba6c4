// -l on the real binary: the individuals of each GEDCOM file on standard
// output, nothing else there, and no page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "e2e/tree_model.h"

namespace {

using e2e::contains;
using e2e::namesEndingIn;
using testsupport::fileExists;
using testsupport::listDir;
using testsupport::readFile;
using testsupport::RunResult;
using testsupport::sourcePath;
using testsupport::TempDir;
using testsupport::writeFile;

// A directory without the frames: the list needs none.
struct Bare {
  TempDir dir;
  RunResult run(const std::vector<std::string>& args) const {
    testsupport::RunOptions o;
    o.cwd = dir.path();
    o.timeoutSeconds = e2e::kRunTimeoutSeconds;
    return testsupport::runPedcascade(args, o);
  }
};

// What the list of a tree must be, from the tests' own reading of it.
std::string expectedList(const e2e::TreeModel& tree) {
  std::string list;
  for (std::int32_t rin = 1; rin <= tree.rinMax(); ++rin) {
    const e2e::ModelPerson& p = tree.person(rin);
    list += std::to_string(rin) + "\t@" + p.xref + "@\t" + e2e::fullName(p) + "\t" + p.birthDate + "\t" +
            p.deathDate + "\n";
  }
  return list;
}

TEST(IndividualList, ListsEveryIndividualOfRealTreesOnceInRinOrder) {
  for (const char* source : {"examples/family.ged", "tests/data/royal92.ged", "tests/data/allged.ged"}) {
    Bare b;
    writeFile(b.dir.file("tree.ged"), readFile(sourcePath(source)));
    e2e::TreeModel tree = e2e::TreeModel::load(b.dir.file("tree.ged"));
    ASSERT_GT(tree.rinMax(), 0) << source;
    RunResult result = b.run({"-l", "-R", "1", "tree.ged"});
    EXPECT_EQ(result.status, 0) << source << "\n" << result.err;
    EXPECT_TRUE(result.out == expectedList(tree)) << source;
    // The index is built and kept; nothing else is written.
    EXPECT_EQ(namesEndingIn(b.dir.path(), ".html"), std::vector<std::string>{}) << source;
    EXPECT_EQ(namesEndingIn(b.dir.path(), ".$$$"), std::vector<std::string>{}) << source;
    EXPECT_TRUE(fileExists(b.dir.file("tree.gdi")) && fileExists(b.dir.file("tree.gdr")) &&
                fileExists(b.dir.file("tree.gdm")))
        << source;
  }
}

TEST(IndividualList, IsTheWayToFindTheStartPersonThroughGrep) {
  Bare b;
  writeFile(b.dir.file("family.ged"), readFile(sourcePath("examples/family.ged")));
  testsupport::RunOptions o;
  o.cwd = b.dir.path();
  RunResult result = testsupport::run(
      "/bin/sh", {"-c", "\"$0\" -l family.ged | grep -i pierson", testsupport::binaryPath()}, o);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "9\t@I9@\tClara Belle Pierson\t27 MAY 1893\t11 AUG 1970\n"
            "18\t@I18@\tElias Pierson\tMAR 1862\t14 JUN 1928\n"
            "29\t@I29@\tJacob Pierson\t20 FEB 1830\t1901\n"
            "43\t@I43@\tAbraham Pierson\tBET 1795 AND 1800\t1858\n");
}

// A duplicate tag (a message of the index builder), a dangling family (a
// message of the decoder), text that a page would escape, an individual
// without a name, and -r, -s (naming nobody) and -d, which change nothing of the list.
TEST(IndividualList, SendsEveryMessageToStandardErrorInOrderAndPrintsTextRaw) {
  Bare b;
  writeFile(b.dir.file("tree.ged"),
            "0 HEAD\n1 CHAR ASCII\n"
            "0 @I1@ INDI\n1 NAME Tom & <b>Jerry<i> /O'Hara & Sons/\n1 BIRT\n2 DATE <1 JAN 1900>\n1 FAMC @F9@\n"
            "0 @I1@ INDI\n1 NAME Second /Same/\n1 DEAT\n2 DATE 2000 & later\n"
            "0 @X7@ INDI\n"
            "0 TRLR\n");
  RunResult result = b.run({"-r", "nobody", "-s", "70", "-d", "-l", "tree.ged"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "1\t@I1@\tTom & <b>Jerry<i> O'Hara & Sons\t<1 JAN 1900>\t\n"
            "2\t@I1@\tSecond Same\t\t2000 & later\n"
            "3\t@X7@\t(no name)\t\t\n");
  EXPECT_EQ(result.err,
            "Error, tree.ged has two tags of the same name.\n"
            "I1 found twice.  Ignoring second one.\n"
            "Unable to find family record 1 FAMC @F9@\n");
  EXPECT_EQ(listDir(b.dir.path()), std::vector<std::string>{"tree.ged"});  // -d removed the index
}

TEST(IndividualList, FollowsTheFilesInTurnWithRinsOfTheirOwn) {
  Bare b;
  writeFile(b.dir.file("a.ged"), "0 HEAD\n0 @A1@ INDI\n1 NAME Ann /Alpha/\n0 @A2@ INDI\n1 NAME Al /Alpha/\n0 TRLR\n");
  writeFile(b.dir.file("b.ged"), "0 HEAD\n0 @S1@ SUBM\n0 TRLR\n");
  writeFile(b.dir.file("c.ged"), "0 HEAD\n0 @C1@ INDI\n1 NAME Cy /Gamma/\n0 TRLR\n");
  RunResult result = b.run({"-l", "a.ged", "b.ged", "c.ged"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "1\t@A1@\tAnn Alpha\t\t\n2\t@A2@\tAl Alpha\t\t\n1\t@C1@\tCy Gamma\t\t\n");
  EXPECT_EQ(result.err, "");
}

TEST(IndividualList, FailuresLeaveStandardOutputEmpty) {
  Bare b;
  RunResult missing = b.run({"-l", "missing.ged"});
  EXPECT_EQ(missing.status, 255);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "Unable to open missing.ged\nReason: No such file or directory\n");

  // The options are read as in any run: the usage goes where it always goes.
  RunResult noFile = b.run({"-l"});
  EXPECT_EQ(noFile.status, 255);
  EXPECT_TRUE(noFile.out.rfind(testsupport::binaryPath() + " -[frsSCmRMn]<value> gedcomFileName\n", 0) == 0)
      << noFile.out;
  EXPECT_EQ(noFile.err, "REV 2.01\n");
  RunResult range = b.run({"-l", "-m", "40000", "missing.ged"});
  EXPECT_EQ(range.out, "");
  EXPECT_EQ(range.err, "The value 40000 of option -m is out of range (-32768 to 32767). Aborting\n");
}

TEST(IndividualList, AListThatCannotBeWrittenEndsTheRunWithFailure) {
  if (!fileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  Bare b;
  writeFile(b.dir.file("family.ged"), readFile(sourcePath("examples/family.ged")));
  testsupport::RunOptions o;
  o.cwd = b.dir.path();
  RunResult result =
      testsupport::run("/bin/sh", {"-c", "\"$0\" -l family.ged > /dev/full", testsupport::binaryPath()}, o);
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.err, "Unable to write to standard output: No space left on device. Aborting\n");
}

}  // namespace
