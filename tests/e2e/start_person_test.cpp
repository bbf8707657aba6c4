// Choosing the start person on the real binary: numbers that do not fit
// their option, cross-references resolved in each GEDCOM file (with their
// '@'s or without), start people who are no individual of the file, and the
// null pointers of GEDCOM 7 trees.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"

namespace {

using e2e::contains;
using e2e::expectSamePages;
using e2e::Workdir;
using testsupport::binaryPath;
using testsupport::fileExists;
using testsupport::listDir;
using testsupport::readFile;
using testsupport::writeFile;

// Expected settings block for runs where only -r and -s vary. The arguments are what the run
// prints: a numeric option appears as its parsed number, a cross-reference as the text given. The
// other four lines hold the defaults, so a test that changes -S or -C has to spell out the whole
// block itself.
std::string settingsLines(const std::string& r, const std::string& s) {
  return "\"r\" Start rin " + r + "\n\"s\" Start spouse rin " + s +
         "\n\"S\" Starting chart number 1\n\"C\" Contining chart number 2\n"
         "\"m\" Maximum generations to follow 32767\n\"f\" html file names start with ped\n";
}

std::string usage(const std::string& settings) { return testsupport::usageText(binaryPath(), settings); }

// The text goes into the message exactly as typed, blanks, zeros and trailing letters included.
// The wide flag selects the 32-bit limits instead of the 16-bit ones.
std::string rangeError(const std::string& text, char letter, bool wide) {
  return "The value " + text + " of option -" + letter + " is out of range (" +
         (wide ? "-2147483648 to 2147483647" : "-32768 to 32767") + "). Aborting\n";
}

// Each option is probed one step past both ends of its type and then on the ends themselves, which
// pins the limits exactly: for a narrow option 32768 is refused and 32767 taken.
TEST(OptionRange, EveryNumericOptionRefusesValuesPastEitherEndOfItsType) {
  Workdir w;
  struct Option {
    char letter;
    bool wide;
  };
  // The start persons and the chart numbers are 32-bit; the remaining numeric options are 16-bit.
  const Option options[] = {{'n', false}, {'S', true}, {'C', true}, {'R', false}, {'M', false},
                            {'L', false}, {'m', false}, {'p', false}, {'P', false}, {'r', true},  {'s', true}};
  for (const Option& o : options) {
    const std::string flag = std::string("-") + o.letter;
    const std::vector<std::string> outside =
        o.wide ? std::vector<std::string>{"-2147483649", "2147483648"} : std::vector<std::string>{"-32769", "32768"};
    for (const std::string& value : outside) {
      // The empty standard output shows that the refusal comes before the settings are printed. No
      // tree.ged is written here, because the run must stop before it would need one.
      auto result = w.run({flag, value, "tree.ged"});
      EXPECT_EQ(result.status, 255) << flag << " " << value;
      EXPECT_EQ(result.out, "") << flag << " " << value;
      EXPECT_EQ(result.err, rangeError(value, o.letter, o.wide)) << flag << " " << value;
    }
    // The ends themselves are taken: the run goes on to want a GEDCOM file.
    const std::vector<std::string> ends = o.wide ? std::vector<std::string>{"-2147483648", "2147483647"}
                                          : o.letter == 'p' ? std::vector<std::string>{"-32768"}
                                                            : std::vector<std::string>{"-32768", "32767"};
    // Status 255 comes back here too, since no file is named; only the error text tells an
    // accepted value from a refused one. -p is tried at its lower end alone, as a printer type has
    // a further check after the range.
    for (const std::string& value : ends) {
      auto result = w.run({flag, value});
      EXPECT_EQ(result.status, 255) << flag << " " << value;
      EXPECT_EQ(result.err, "REV 2.01\n") << flag << " " << value;
    }
  }
}

TEST(OptionRange, TheMessageQuotesTheTextAsGivenAndTheExactValueCounts) {
  Workdir w;
  // Sign, leading zeros, leading blanks or tab and trailing letters do not change the number read:
  // "+0032768" counts as 32768 and "-000000040000" as -40000. The row of nines exceeds even 64
  // bits, so it must be refused rather than wrap round to a value in range.
  const std::vector<std::string> refused = {"+0032768", " \t32768", "32768x", "99999999999999999999999999",
                                            "-000000040000"};
  for (const std::string& value : refused) {
    auto result = w.run({"-m", value, "tree.ged"});
    EXPECT_EQ(result.status, 255) << value;
    EXPECT_EQ(result.err, rangeError(value, 'm', false));
  }
  // Leading zeros and a sign are no part of the range.
  auto accepted = w.run({"-S", "+00032767", "-r", "-0002147483648", "-s", "0000000000012x"});
  // Leaving out the file name makes the run print its usage text, which exposes the parsed values:
  // "-0002147483648" shows as -2147483648 and "0000000000012x" as 12.
  EXPECT_EQ(accepted.out,
            usage("\"r\" Start rin -2147483648\n\"s\" Start spouse rin 12\n\"S\" Starting chart number 32767\n"
                  "\"C\" Contining chart number 2\n\"m\" Maximum generations to follow 32767\n"
                  "\"f\" html file names start with ped\n"));
}

TEST(OptionRange, OptionsAreRefusedLeftToRight) {
  Workdir w;
  // The bad -C value stands before the unknown -x, so the range message wins and no usage text is
  // printed.
  auto rangeFirst = w.run({"-C", "2147483648", "-x", "tree.ged"});
  EXPECT_EQ(rangeFirst.status, 255);
  EXPECT_EQ(rangeFirst.out, "");
  EXPECT_EQ(rangeFirst.err, rangeError("2147483648", 'C', true));

  auto illegalFirst = w.run({"-r", "9", "-x", "-C", "2147483648", "tree.ged"});
  EXPECT_EQ(illegalFirst.status, 255);
  // Here -x comes first. The usage text already shows the 9 of -r but still the default continuing
  // chart 2, which proves that the out-of-range -C behind it was never reached.
  EXPECT_EQ(illegalFirst.out, usage(settingsLines("9", "0")));
  EXPECT_EQ(illegalFirst.err, binaryPath() + ": illegal option -- x\nREV 2.01\n");

  // The printer type is checked after its range.
  auto printer = w.run({"-p", "40000", "tree.ged"});
  EXPECT_EQ(printer.out, "");
  EXPECT_EQ(printer.err, rangeError("40000", 'p', false));
}

// A pedigree of three whose cross-references do not follow the RINs, a
// record that is both an individual and a family, a note, and a tag longer
// than the 19 characters the index keeps.
const char* const kShuffled =
    "0 HEAD\n1 CHAR ASCII\n"
    "0 @I3@ INDI\n1 NAME Cal /Three/\n1 SEX M\n1 FAMC @F1@\n"                 // RIN 1
    "0 @F1@ FAM\n1 HUSB @I2@\n1 WIFE @I1@\n1 CHIL @I3@\n1 MARR\n2 DATE 1900\n"  // MRIN 1
    "0 @I2@ INDI\n1 NAME Bob /Two/\n1 SEX M\n1 FAMS @F1@\n"                   // RIN 2
    "0 @N1@ NOTE a note\n"
    "0 @I1@ INDI\n1 NAME Ann /One/\n1 SEX F\n1 FAMS @F1@\n"                   // RIN 3
    "0 @BOTH@ INDI FAM\n1 NAME Dee /Both/\n1 SEX F\n"                        // RIN 4, MRIN 2
    "0 @ABCDEFGHIJKLMNOPQRSTUVWXY@ INDI\n1 NAME Eve /Long/\n1 SEX F\n"        // RIN 5
    "0 TRLR\n";

// Every TreeRun has a Workdir of its own, so two runs in one test cannot overwrite each other's
// pages or reuse each other's index. The tree is always saved as tree.ged, the name the arguments
// must use. The run happens in the constructor, so the result is ready as soon as the object
// exists.
struct TreeRun {
  Workdir w;
  testsupport::RunResult result;
  TreeRun(const std::string& gedcom, const std::vector<std::string>& args) {
    writeFile(w.file("tree.ged"), gedcom);
    result = w.run(args);
  }
};

// By record order @I3@ is RIN 1 and @I1@ is RIN 3, so a run that took the digits in a
// cross-reference for the RIN would draw the wrong people.
TEST(StartByXref, DrawsTheSamePagesAsTheRinsOfTheCrossReferences) {
  TreeRun byXref(kShuffled, {"-r", "@I3@", "-s", "@I1@", "tree.ged"});
  TreeRun byRin(kShuffled, {"-r", "1", "-s", "3", "tree.ged"});
  ASSERT_EQ(byXref.result.status, 0) << byXref.result.err;
  ASSERT_EQ(byRin.result.status, 0) << byRin.result.err;
  expectSamePages(byRin.w.dir.path(), byXref.w.dir.path());
  EXPECT_EQ(byXref.result.err, byRin.result.err);
  std::string expected = byRin.result.out;
  // Standard output may differ only in how the two start persons are echoed, so that block is
  // swapped before comparing. If it is not found, replace throws std::out_of_range and the test
  // fails.
  expected.replace(expected.find(settingsLines("1", "3")), settingsLines("1", "3").size(),
                   settingsLines("@I3@", "@I1@"));
  EXPECT_EQ(byXref.result.out, expected);
}

TEST(StartByXref, TakesTheCrossReferenceAsALineWouldGiveIt) {
  struct Case {
    std::string value;
    std::string name;  // of the person drawn at position 1
  };
  // Blanks before the '@' are skipped, the closing '@' may be missing, and text after it is
  // ignored. The two long cross-references agree in their first 19 letters, A to S, and differ
  // from the 20th on, so they still match. @BOTH@ must resolve to the individual although the same
  // record is also a family.
  const Case cases[] = {
      {"@I3@", "Cal Three"},        {"@I1", "Ann One"},  {" \t@I2@", "Bob Two"}, {"@I1@ and more", "Ann One"},
      {"@BOTH@", "Dee Both"},       {"@ABCDEFGHIJKLMNOPQRSZZZ@", "Eve Long"},
      // Without the '@'s: '@' and the value.
      {"I3", "Cal Three"},          {"I1@ and more", "Ann One"},                  {"BOTH", "Dee Both"},
      {"ABCDEFGHIJKLMNOPQRSZZZ", "Eve Long"},
  };
  for (const Case& c : cases) {
    TreeRun run(kShuffled, {"-r", c.value, "tree.ged"});
    EXPECT_EQ(run.result.status, 0) << c.value << "\n" << run.result.err;
    // The name is right-aligned in 32 columns: "Cal Three" has 9 characters and so gets 23 blanks
    // before it. The line ends in a carriage return, not a newline.
    std::string progress = "Chart 001 Position 01 " + std::string(32 - c.name.size(), ' ') + c.name + "\r";
    EXPECT_TRUE(contains(run.result.out, progress)) << c.value << "\n" << run.result.out;
    EXPECT_TRUE(contains(run.result.out, "\"r\" Start rin " + c.value + "\n")) << c.value;
  }
}

TEST(StartByXref, EachGedcomFileResolvesItsOwn) {
  // The two files list the same cross-references in opposite order: @A@ is RIN 2 in a.ged but RIN
  // 1 in b.ged. A number resolved in the first file and carried over to the second would draw Bob
  // instead of Ann.
  const std::string a = "0 HEAD\n0 @B@ INDI\n1 NAME Bob /Alpha/\n0 @A@ INDI\n1 NAME Ann /Alpha/\n0 TRLR\n";
  const std::string b = "0 HEAD\n0 @A@ INDI\n1 NAME Ann /Beta/\n0 @B@ INDI\n1 NAME Bob /Beta/\n0 TRLR\n";
  Workdir both, first, second;
  writeFile(both.file("a.ged"), a);
  writeFile(both.file("b.ged"), b);
  writeFile(first.file("a.ged"), a);
  writeFile(second.file("b.ged"), b);
  auto result = both.run({"-r", "@A@", "-s", "@B@", "a.ged", "b.ged"});
  ASSERT_EQ(result.status, 0) << result.err;
  ASSERT_EQ(first.run({"-r", "2", "-s", "1", "a.ged"}).status, 0);
  // -S 2 gives b.ged on its own the chart number it receives as the second file of the joint run,
  // so that the page name and its contents can be compared.
  ASSERT_EQ(second.run({"-r", "1", "-s", "2", "-S", "2", "b.ged"}).status, 0);
  EXPECT_EQ(readFile(both.file("ped_001.html")), readFile(first.file("ped_001.html")));
  EXPECT_EQ(readFile(both.file("ped_002.html")), readFile(second.file("ped_002.html")));
}

TEST(StartByXref, ACrossReferenceOfNoIndividualEndsTheRunBeforeItsPage) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // A family, a note, an unknown name and a wrong letter case all fail alike. With both options
  // bad, -r is reported even when -s stands first on the command line. The message repeats the
  // value and the file name as given, such as "./tree.ged".
  const Case cases[] = {
      {{"-r", "@I9@", "tree.ged"}, "No individual @I9@ in tree.ged. Aborting\n"},
      {{"-s", "@F1@", "tree.ged"}, "No individual @F1@ in tree.ged. Aborting\n"},
      {{"-r", "@N1@", "./tree.ged"}, "No individual @N1@ in ./tree.ged. Aborting\n"},
      {{"-r", "@@", "tree.ged"}, "No individual @@ in tree.ged. Aborting\n"},
      {{"-r", "@i3@", "tree.ged"}, "No individual @i3@ in tree.ged. Aborting\n"},
      {{"-s", "@F1@", "-r", " @I9@", "tree.ged"}, "No individual  @I9@ in tree.ged. Aborting\n"},
      {{"-r", "I9", "tree.ged"}, "No individual I9 in tree.ged. Aborting\n"},
      {{"-r", "abc", "tree.ged"}, "No individual abc in tree.ged. Aborting\n"},
      {{"-r", " I3", "tree.ged"}, "No individual  I3 in tree.ged. Aborting\n"},  // the blank is part of it
      {{"-r", "+x", "tree.ged"}, "No individual +x in tree.ged. Aborting\n"},
      {{"-r", "", "tree.ged"}, "No individual  in tree.ged. Aborting\n"},
      {{"-s", "F1", "tree.ged"}, "No individual F1 in tree.ged. Aborting\n"},
  };
  for (const Case& c : cases) {
    TreeRun run(kShuffled, c.args);
    EXPECT_EQ(run.result.status, 255) << c.message;
    EXPECT_EQ(run.result.err, c.message);
    // Every case puts the file name last, which is why args.back() is the name expected here.
    // Cross-references are looked up only after indexing, so this is the final line of output and
    // no chart progress follows it.
    EXPECT_TRUE(e2e::endsWith(run.result.out, "Indexing " + c.args.back() + "\n")) << run.result.out;
    EXPECT_FALSE(fileExists(run.w.file("ped_001.html"))) << c.message;
  }
}

// Everything in the folder of an earlier run, file by file.
std::map<std::string, std::string> folderState(const Workdir& w) {
  std::map<std::string, std::string> state;
  for (const std::string& name : testsupport::listDir(w.dir.path())) {
    // The modification time is stored with the contents, so a file rewritten with identical bytes
    // still counts as a change.
    state[name] = readFile(w.file(name)) + testsupport::numbered("|", testsupport::modifiedNs(w.file(name)));
  }
  return state;
}

// Once -r and -s are resolved, -r must be an individual of the file and -s
// one or 0; otherwise the run ends before the start page, -r checked first,
// with the option's text as given, and leaves the folder as it was.
TEST(StartPerson, ThatIsNoIndividualOfTheFileEndsTheRunAndChangesNothing) {
  // The tree has five individuals, so 6 is the first RIN past the end. "-s 9 -r 7" reports 7
  // because -r is checked first, yet "-r 7 -s @NOPE@" reports @NOPE@ because cross-references are
  // resolved before any RIN is checked.
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-r", "0"}, "No individual 0 in tree.ged. Aborting\n"},
      {{"-r", "6"}, "No individual 6 in tree.ged. Aborting\n"},
      {{"-r", "999"}, "No individual 999 in tree.ged. Aborting\n"},
      {{"-r", "-5"}, "No individual -5 in tree.ged. Aborting\n"},
      {{"-r", " 12x"}, "No individual  12x in tree.ged. Aborting\n"},
      {{"-r", "+0"}, "No individual +0 in tree.ged. Aborting\n"},
      {{"-s", "6"}, "No individual 6 in tree.ged. Aborting\n"},
      {{"-s", "-1"}, "No individual -1 in tree.ged. Aborting\n"},
      {{"-s", "9", "-r", "7"}, "No individual 7 in tree.ged. Aborting\n"},
      {{"-r", "7", "-s", "@NOPE@"}, "No individual @NOPE@ in tree.ged. Aborting\n"},  // resolved first
      {{"-r", "@I3@", "-s", "8"}, "No individual 8 in tree.ged. Aborting\n"},
  };
  Workdir w;
  writeFile(w.file("tree.ged"), kShuffled);
  // A good run fills the folder first, so each failing run has pages and an index file it could
  // damage.
  ASSERT_EQ(w.run({"tree.ged"}).status, 0);
  const std::map<std::string, std::string> before = folderState(w);
  // Without these files the later comparisons would prove little, so their presence is required
  // before the loop starts.
  ASSERT_TRUE(before.count("ped_001.html") && before.count("ped_ndx.html") && before.count("tree.gdi"));
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("tree.ged");
    auto result = w.run(args);
    EXPECT_EQ(result.status, 255) << c.message;
    EXPECT_EQ(result.err, c.message);
    EXPECT_TRUE(e2e::endsWith(result.out, "Indexing tree.ged\n")) << result.out;
    EXPECT_TRUE(folderState(w) == before) << c.message;
    // The temporary directory must be empty as well, since folderState looks only at the working
    // folder.
    EXPECT_TRUE(listDir(w.tmp.path()).empty()) << c.message;
  }
  // The ends of the range are individuals; -s 0 is nobody.
  for (const char* rin : {"1", "5"}) EXPECT_EQ(w.run({"-r", rin, "-s", "0", "tree.ged"}).status, 0) << rin;
}

TEST(StartPerson, ALaterFileWithoutTheRinEndsTheRunWithoutPages) {
  Workdir w;
  writeFile(w.file("a.ged"), "0 HEAD\n0 @A@ INDI\n1 NAME Ann /Alpha/\n0 @B@ INDI\n1 NAME Bob /Alpha/\n0 TRLR\n");
  writeFile(w.file("c.ged"), "0 HEAD\n0 @C@ INDI\n1 NAME Cy /Gamma/\n0 TRLR\n");
  // RIN 2 is Bob in a.ged, but c.ged holds a single individual, so the run fails only when it gets
  // to the second file.
  auto result = w.run({"-r", "2", "a.ged", "c.ged"});
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.err, "No individual 2 in c.ged. Aborting\n");
  EXPECT_TRUE(e2e::endsWith(result.out, "Indexing c.ged\n")) << result.out;
  EXPECT_TRUE(e2e::pagesOf(w.dir.path()).empty());
  EXPECT_TRUE(e2e::namesEndingIn(w.dir.path(), ".$$$").empty());
}

// The run fails after the first file's charts, so none of its pages is kept.
TEST(StartByXref, ALaterFileWithoutTheIndividualEndsTheRunWithoutPages) {
  Workdir w;
  writeFile(w.file("a.ged"), "0 HEAD\n0 @A@ INDI\n1 NAME Ann /Alpha/\n0 TRLR\n");
  writeFile(w.file("c.ged"), "0 HEAD\n0 @C@ INDI\n1 NAME Cy /Gamma/\n0 TRLR\n");
  auto result = w.run({"-r", "@A@", "a.ged", "c.ged"});
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.err, "No individual @A@ in c.ged. Aborting\n");
  // This progress line proves that a chart of a.ged was drawn before the failure, so the missing
  // pages below are not just the result of stopping early.
  EXPECT_TRUE(contains(result.out, "Chart 001 Position 01"));
  EXPECT_TRUE(e2e::pagesOf(w.dir.path()).empty());
  EXPECT_TRUE(e2e::namesEndingIn(w.dir.path(), ".$$$").empty());
}

TEST(StartByRin, ARinBeyond32767IsDrawn) {
  Workdir w;
  std::string tree = "0 HEAD\n";
  // Records are written in number order, so @P40000@ has RIN 40000. Cut down to 16 bits that
  // number would become -25536; one more individual follows it, so the start person is not simply
  // the last record.
  for (int k = 1; k <= 40001; ++k) tree += "0 @P" + std::to_string(k) + "@ INDI\n1 NAME Number /N" + std::to_string(k) + "/\n";
  writeFile(w.file("tree.ged"), tree + "0 TRLR\n");
  auto result = w.run({"-r", "40000", "tree.ged"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(contains(result.out, "\"r\" Start rin 40000\n"));
  EXPECT_TRUE(contains(readFile(w.file("ped_001.html")), "Number N40000\n"));
}

// Every pointer field holds GEDCOM 7's null pointer somewhere; the same tree
// without those lines must give the same pages and no message.
TEST(VoidPointers, ArePointersToNobody) {
  // @F2@ has the null pointer for both parents and for its first child, with the real child @I3@
  // after it, so reading must continue past a null entry in the list.
  const std::string withVoid =
      "0 HEAD\n1 GEDC\n2 VERS 7.0\n"
      "0 @I1@ INDI\n1 NAME Kid /Void/\n1 SEX M\n1 FAMC @F1@\n1 FAMS @VOID@\n"
      "0 @I2@ INDI\n1 NAME Dad /Void/\n1 SEX M\n1 FAMS @F1@\n1 FAMC @VOID@\n"
      "0 @I3@ INDI\n1 NAME Mum /Void/\n1 SEX F\n1 FAMS @F1@\n1 FAMC @F2@\n"
      "0 @F1@ FAM\n1 HUSB @I2@\n1 WIFE @I3@\n1 CHIL @I1@\n"
      "0 @F2@ FAM\n1 HUSB @VOID@\n1 WIFE @VOID@\n1 CHIL @VOID@\n1 CHIL @I3@\n"
      "0 TRLR\n";
  std::string without = withVoid;
  for (const char* line : {"1 FAMS @VOID@\n", "1 FAMC @VOID@\n", "1 HUSB @VOID@\n", "1 WIFE @VOID@\n",
                           "1 CHIL @VOID@\n"}) {
    // Only the first match of each line is removed, which suffices because each occurs once in
    // this tree. The assertion after the loop catches a second occurrence added later.
    without.erase(without.find(line), std::string(line).size());
  }
  ASSERT_EQ(without.find("VOID@"), std::string::npos);
  TreeRun voided(withVoid, {"tree.ged"});
  TreeRun plain(without, {"tree.ged"});
  EXPECT_EQ(voided.result.status, 0);
  EXPECT_EQ(voided.result.err, "");
  EXPECT_EQ(plain.result.err, "");
  // Both trees are saved under the same file name, so the complete output can be compared without
  // adjusting anything.
  EXPECT_EQ(voided.result.out, plain.result.out);
  expectSamePages(plain.w.dir.path(), voided.w.dir.path());
}

}  // namespace
