// The driver seen from outside: options, usage, the header and trailer files.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace {

using testsupport::copyExampleFrames;
using testsupport::fileExists;
using testsupport::readFile;
using testsupport::runPedcascade;
using testsupport::TempDir;
using testsupport::writeFile;

const char* const kSettingsDefault =
    "\"r\" Start rin 1\n"
    "\"s\" Start spouse rin 0\n"
    "\"S\" Starting chart number 1\n"
    "\"C\" Contining chart number 2\n"
    "\"m\" Maximum generations to follow 32767\n"
    "\"f\" html file names start with ped\n";

// Three people: a child and both parents.
const char* const kSmallTree =
    "0 HEAD\n1 CHAR ASCII\n"
    "0 @I1@ INDI\n1 NAME Ann /Lee/\n1 SEX F\n1 BIRT\n2 DATE 1 JAN 1950\n2 PLAC Bath, Somerset\n1 FAMC @F1@\n"
    "0 @I2@ INDI\n1 NAME Bob /Lee/\n1 SEX M\n1 FAMS @F1@\n"
    "0 @I3@ INDI\n1 NAME Cat /Ray/\n1 SEX F\n1 FAMS @F1@\n"
    "0 @F1@ FAM\n1 HUSB @I2@\n1 WIFE @I3@\n1 CHIL @I1@\n1 MARR\n2 DATE 1945\n"
    "0 TRLR\n";

struct Workspace {
  TempDir dir;
  Workspace() {
    copyExampleFrames(dir.path());
    writeFile(dir.file("small.ged"), kSmallTree);
  }
  testsupport::RunResult run(const std::vector<std::string>& args) {
    testsupport::RunOptions options;
    options.cwd = dir.path();
    return runPedcascade(args, options);
  }
};

std::string usageFor(const std::string& program, const std::string& settings) {
  return program + " -[frsSCmRMn]<value> gedcomFileName\n"
         "Generate cascading pedigree charts from PAF data.\n"
         "Charts are identical to PAF generated charts with\n"
         "the addition of all notes displayed on following pages.\n"
         "Selectable options are:\n" + settings;
}

TEST(Driver, WithoutGedcomFileShowsUsage) {
  Workspace w;
  auto result = w.run({});
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.out, usageFor(testsupport::binaryPath(), kSettingsDefault));
  EXPECT_EQ(result.err, "REV 2.01\n");
}

TEST(Driver, UsageShowsOptionsReadBeforeTheFailure) {
  Workspace w;
  auto result = w.run({"-r", "7", "-x"});
  EXPECT_EQ(result.status, 255);
  std::string settings = kSettingsDefault;
  settings.replace(settings.find("rin 1\n"), 6, "rin 7\n");
  EXPECT_EQ(result.out, usageFor(testsupport::binaryPath(), settings));
  EXPECT_EQ(result.err, testsupport::binaryPath() + ": illegal option -- x\nREV 2.01\n");
}

TEST(Driver, MissingOptionValueShowsUsage) {
  Workspace w;
  auto missing = w.run({"-f"});
  EXPECT_EQ(missing.status, 255);
  EXPECT_EQ(missing.err, testsupport::binaryPath() + ": option requires an argument -- f\nREV 2.01\n");
}

TEST(Driver, RefusesPrinterTypesFromTwo) {
  Workspace w;
  auto refused = w.run({"-p", "2", "small.ged"});
  EXPECT_EQ(refused.status, 255);
  EXPECT_EQ(refused.out, "Illegal printer type\nAllowed printer types are:\n0 = Epson\n1 = HP\n");
  EXPECT_FALSE(fileExists(w.dir.file("ped_001.html")));
  for (const char* accepted : {"1", "-1", "0"}) {
    auto result = w.run({"-p", accepted, "small.ged"});
    EXPECT_EQ(result.status, 0) << accepted << "\n" << result.err;
  }
}

TEST(Driver, IgnoredOptionsChangeNothing) {
  Workspace plain, ignored;
  ASSERT_EQ(plain.run({"small.ged"}).status, 0);
  auto result = ignored.run({"-n", "1", "-M", "3", "-L", "4", "small.ged"});
  ASSERT_EQ(result.status, 0);
  for (const char* page : {"ped_001.html", "ped_ndx.html"}) {
    EXPECT_EQ(readFile(plain.dir.file(page)), readFile(ignored.dir.file(page))) << page;
  }
}

TEST(Driver, PrintsSettingsAndProgress) {
  Workspace w;
  auto result = w.run({"-r", "2x", "small.ged"});
  EXPECT_EQ(result.status, 0);
  std::string settings = kSettingsDefault;
  settings.replace(settings.find("rin 1\n"), 6, "rin 2\n");
  EXPECT_EQ(result.out.rfind("Generating chart with options:\n" + settings + "Indexing small.ged\n", 0), 0u)
      << result.out;
}

TEST(Driver, RefusesAnOverlongPrefix) {
  Workspace w;
  std::string prefix(80, 'p');
  auto result = w.run({"-f", prefix, "small.ged"});
  EXPECT_EQ(result.status, 255);
  EXPECT_NE(result.err.find("longer than 79"), std::string::npos) << result.err;
  EXPECT_EQ(w.run({"-f", std::string(79, 'p'), "small.ged"}).status, 0);
}

TEST(Driver, MissingPageFrameEndsTheRunWithoutAPage) {
  for (const char* frame : {"ped_hdr.txt", "ped_tail.txt"}) {
    SCOPED_TRACE(frame);
    Workspace w;
    std::remove(w.dir.file(frame).c_str());
    auto result = w.run({"small.ged"});
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.err, std::string("Unable to open input file ") + frame + ". Aborting\nReason: No such file or directory\n");
    EXPECT_FALSE(fileExists(w.dir.file("ped_001.html")));
  }
}

TEST(Driver, PageHeaderIsCopiedInPiecesOf254) {
  Workspace w;
  std::string line254(254, 'h');
  writeFile(w.dir.file("ped_hdr.txt"), line254 + "\n" + std::string(300, 'k') + "\n\nlast");
  ASSERT_EQ(w.run({"small.ged"}).status, 0);
  std::string page = readFile(w.dir.file("ped_001.html"));
  std::string expected = line254 + "\n\n" + std::string(254, 'k') + "\n" + std::string(46, 'k') + "\n\nlast\n";
  EXPECT_EQ(page.substr(0, expected.size()), expected);
}

}  // namespace
