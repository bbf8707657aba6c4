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

// The settings lines as printed when no option changes them. They appear both within the usage and
// at the start of a run, and tests that pass -r patch the first line of a copy.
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

// A temporary directory of its own for each test, holding the example frames and small.ged. The
// program runs with it as current directory, so the tests can name files without a path and find
// the pages there.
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

// The usage names the program by the path it was started with, hence binaryPath(). The version
// line goes to standard error alone.
TEST(Driver, WithoutGedcomFileShowsUsage) {
  Workspace w;
  auto result = w.run({});
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.out, testsupport::usageText(testsupport::binaryPath(), kSettingsDefault));
  EXPECT_EQ(result.err, "REV 2.01\n");
}

// Options take effect one by one as they are read: -r 7 is already stored when -x is refused, so
// the usage shows rin 7.
TEST(Driver, UsageShowsOptionsReadBeforeTheFailure) {
  Workspace w;
  auto result = w.run({"-r", "7", "-x"});
  EXPECT_EQ(result.status, 255);
  std::string settings = kSettingsDefault;
  // 6 is the length of "rin 1\n", the text replaced.
  settings.replace(settings.find("rin 1\n"), 6, "rin 7\n");
  EXPECT_EQ(result.out, testsupport::usageText(testsupport::binaryPath(), settings));
  EXPECT_EQ(result.err, testsupport::binaryPath() + ": illegal option -- x\nREV 2.01\n");
}

// -f is the last word, so nothing is left to serve as its value.
TEST(Driver, MissingOptionValueShowsUsage) {
  Workspace w;
  auto missing = w.run({"-f"});
  EXPECT_EQ(missing.status, 255);
  EXPECT_EQ(missing.err, testsupport::binaryPath() + ": option requires an argument -- f\nREV 2.01\n");
}

// Only values from 2 up are refused; -1 passes like 0 and 1. The refusal is printed on standard
// output, unlike most other errors here, and no page is made.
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
  // Two directories, so that the second run cannot overwrite the pages it is compared with.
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
  // "2x" counts as the number 2, as its leading digits are what is read.
  auto result = w.run({"-r", "2x", "small.ged"});
  EXPECT_EQ(result.status, 0);
  std::string settings = kSettingsDefault;
  settings.replace(settings.find("rin 1\n"), 6, "rin 2\n");
  // rfind from position 0 matches at the start only, which leaves the progress text after the
  // indexing line free.
  EXPECT_EQ(result.out.rfind("Generating chart with options:\n" + settings + "Indexing small.ged\n", 0), 0u)
      << result.out;
}

// Tests both sides of the limit: 80 characters end the run, 79 are accepted.
TEST(Driver, RefusesAnOverlongPrefix) {
  Workspace w;
  std::string prefix(80, 'p');
  auto result = w.run({"-f", prefix, "small.ged"});
  EXPECT_EQ(result.status, 255);
  EXPECT_NE(result.err.find("longer than 79"), std::string::npos) << result.err;
  EXPECT_EQ(w.run({"-f", std::string(79, 'p'), "small.ged"}).status, 0);
}

// Each frame missing in turn: the run ends before it does anything, and says
// where the example frames are.
TEST(Driver, AMissingFrameEndsTheRunBeforeAnythingIsDone) {
  const std::string hint = "Example frames are in " + testsupport::sourcePath("examples") + " (see the README).\n";
  for (const char* frame : {"ped_hdr.txt", "ped_tail.txt", "ndx_hdr.txt", "ndx_tail.txt"}) {
    SCOPED_TRACE(frame);
    Workspace w;
    std::remove(w.dir.file(frame).c_str());
    // The first frame of the run's order that is missing is the one named.
    if (std::string(frame) == "ndx_hdr.txt") std::remove(w.dir.file("ndx_tail.txt").c_str());
    // Taken after the frames are removed, so an equal list afterwards proves that the run left no
    // index file or page behind.
    const std::vector<std::string> before = testsupport::listDir(w.dir.path());
    auto result = w.run({"small.ged"});
    EXPECT_EQ(result.status, 255);
    // The settings are printed before the frames are checked, so they appear even in a run that
    // fails here.
    EXPECT_EQ(result.out, "Generating chart with options:\n" + std::string(kSettingsDefault));
    EXPECT_EQ(result.err, std::string("Unable to open input file ") + frame +
                              ". Aborting\nReason: No such file or directory\n" + hint);
    EXPECT_EQ(testsupport::listDir(w.dir.path()), before);
  }
  // -l needs no frames.
  TempDir bare;
  writeFile(bare.file("small.ged"), kSmallTree);
  testsupport::RunOptions options;
  options.cwd = bare.path();
  EXPECT_EQ(runPedcascade({"-l", "small.ged"}, options).status, 0);
}

TEST(Driver, HelpAndVersionAnswerOnStandardOutput) {
  Workspace w;
  std::string help = testsupport::usageText(testsupport::binaryPath(), kSettingsDefault);
  // Asked for with --help, the version moves from standard error to the second line of the usage
  // on standard output, and the status is 0 instead of 255.
  help.insert(help.find('\n') + 1, "REV 2.01\n");
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // Both words are found among the file names too, and the first of them wins: --version before
  // --help prints the version alone.
  const Case cases[] = {
      {{"--help"}, help},
      {{"-r", "7", "--help", "small.ged"}, help},  // before the options are read
      {{"--version"}, "pedcascade 2.01\n"},
      {{"small.ged", "--version", "--help"}, "pedcascade 2.01\n"},
  };
  for (const Case& c : cases) {
    auto result = w.run(c.args);
    EXPECT_EQ(result.status, 0) << c.args[0];
    EXPECT_EQ(result.out, c.out) << c.args[0];
    EXPECT_EQ(result.err, "") << c.args[0];
  }
  EXPECT_FALSE(fileExists(w.dir.file("ped_001.html")));
  // After "--" the word is a file name.
  auto named = w.run({"--", "--help"});
  // No file named --help exists, so the run fails; the indexing line shows that the word was taken
  // as a file name.
  EXPECT_EQ(named.status, 255);
  EXPECT_NE(named.out.find("Indexing --help\n"), std::string::npos) << named.out;
}

TEST(Driver, OptionsAfterTheFileNamesEndTheRunBeforeAnythingIsPrinted) {
  Workspace w;
  const std::vector<std::string> before = testsupport::listDir(w.dir.path());
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The message quotes the whole word, so "-m5" appears with its value.
  auto misplaced = [](const std::string& word) {
    return "Options must come before the GEDCOM file names (" + word + "). Aborting\n";
  };
  // The first two cases would be valid runs with the options in front; here they must print
  // nothing on standard output and create no files.
  const Case cases[] = {
      {{"small.ged", "-r", "18"}, misplaced("-r")},
      {{"-R", "1", "small.ged", "small.ged", "-d"}, misplaced("-d")},
      {{"-l", "small.ged", "-m5"}, misplaced("-m5")},
      // The checks of the options themselves come first.
      {{"-m", "40000", "small.ged", "-r"},
       "The value 40000 of option -m is out of range (-32768 to 32767). Aborting\n"},
      {{"-f", std::string(80, 'p'), "small.ged", "-r"},
       "The file name prefix \"" + std::string(80, 'p') + "\" is longer than 79 characters. Aborting\n"},
  };
  for (const Case& c : cases) {
    auto result = w.run(c.args);
    EXPECT_EQ(result.status, 255) << c.args.back();
    EXPECT_EQ(result.out, "") << c.args.back();
    EXPECT_EQ(result.err, c.err);
  }
  EXPECT_EQ(testsupport::listDir(w.dir.path()), before);
  // A file really named -r, after "--"; a lone "-" and a word that is no option stay file names.
  writeFile(w.dir.file("-r"), kSmallTree);
  EXPECT_EQ(w.run({"--", "small.ged", "-r"}).status, 0);
  // This run fails for another reason, so the test checks only that the message about misplaced
  // options is absent.
  auto dash = w.run({"small.ged", "-", "-x"});
  EXPECT_EQ(dash.status, 255);
  EXPECT_EQ(dash.err.find("Options must come"), std::string::npos) << dash.err;
}

// Each piece is written with a newline of its own. A line of exactly 254 characters fills a piece
// before its newline is read, so that newline becomes a piece by itself and an empty line follows.
// The 300 characters split into 254 and 46, and "last" gains the newline it lacks.
TEST(Driver, PageHeaderIsCopiedInPiecesOf254) {
  Workspace w;
  std::string line254(254, 'h');
  writeFile(w.dir.file("ped_hdr.txt"), line254 + "\n" + std::string(300, 'k') + "\n\nlast");
  ASSERT_EQ(w.run({"small.ged"}).status, 0);
  std::string page = readFile(w.dir.file("ped_001.html"));
  std::string expected = line254 + "\n\n" + std::string(254, 'k') + "\n" + std::string(46, 'k') + "\n\nlast\n";
  // The chart follows the header, so only the start of the page is compared.
  EXPECT_EQ(page.substr(0, expected.size()), expected);
}

}  // namespace
