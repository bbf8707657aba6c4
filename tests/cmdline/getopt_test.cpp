/*
 * Runs cmdline::getopt over prepared argument lists and checks, after each call, the returned
 * letter together with the globals optarg and optind. Most cases sit in a table of expected steps,
 * and the text written to descriptor 2 is compared once all steps of a case are done. The parser
 * keeps its place between calls in shared state, so both fixtures reset it before and after each
 * test. Single tests cover what the table cannot show, such as where optarg points, opterr, the
 * reset itself and very long lists.
 */
#include "cmdline/getopt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stderr_capture.h"

namespace {

// A colon after a letter means that the option takes an argument; of these letters only d takes
// none.
constexpr const char* kOptions = "f:r:s:n:S:C:R:M:L:m:p:d";
constexpr const char* kNoArg = nullptr;

// One call of getopt and what it must leave behind.
struct Step {
  int result;
  const char* optarg;  // expected text of optarg, kNoArg for none
  // Index of the next word to scan, counting the program's name as 0. It stays on a word while
  // letters of its group remain: for "-df abc" it is 1 after d and 3 after f.
  int optind;
};

struct GetoptCase {
  const char* name;
  std::vector<std::string> words;  // after the program's name
  std::vector<Step> steps;         // the last one returns -1
  std::string err;                 // everything written to fd 2
};

// Keeps the words alive in writable storage, as a real argv would be.
struct ArgList {
  explicit ArgList(const std::vector<std::string>& words) {
    storage.push_back("./pedcascade");
    storage.insert(storage.end(), words.begin(), words.end());
    // The pointers are taken after all words are stored, since a growing vector could move the
    // strings. For the same reason storage must not grow later, and a copied ArgList would still
    // point into the original.
    for (auto& word : storage) pointers.push_back(word.data());
    // The closing null pointer is not counted by argc(), as in a real argv.
    pointers.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(storage.size()); }
  char** argv() { return pointers.data(); }
  std::vector<std::string> storage;
  std::vector<char*> pointers;
};

const std::vector<GetoptCase>& cases() {
  // An option without an argument sets optarg back to null, while an error or the final -1 leaves
  // the last value. That is why "abc" is still expected after the end, but not after a following
  // -d.
  static const std::vector<GetoptCase> all = {
      {"SeparateWords", {"-d", "-f", "abc", "x.ged"}, {{'d', kNoArg, 2}, {'f', "abc", 4}, {-1, "abc", 4}}, ""},
      {"ArgumentInSameWord", {"-fabc"}, {{'f', "abc", 2}, {-1, "abc", 2}}, ""},
      {"GroupedThenArgument", {"-df", "abc"}, {{'d', kNoArg, 1}, {'f', "abc", 3}, {-1, "abc", 3}}, ""},
      {"GroupedWithArgumentInWord", {"-dr12"}, {{'d', kNoArg, 1}, {'r', "12", 2}, {-1, "12", 2}}, ""},
      {"RepeatedLetterInGroup", {"-dd", "g"}, {{'d', kNoArg, 1}, {'d', kNoArg, 2}, {-1, kNoArg, 2}}, ""},
      {"MissingArgumentAtEnd",
       {"-f"},
       {{'?', kNoArg, 2}, {-1, kNoArg, 2}},
       "./pedcascade: option requires an argument -- f\n"},
      {"MissingArgumentLeavesOptargUnchanged",
       {"-r", "5", "-f"},
       {{'r', "5", 3}, {'?', "5", 4}, {-1, "5", 4}},
       "./pedcascade: option requires an argument -- f\n"},
      {"ArgumentMayBeginWithDash", {"-f", "-d"}, {{'f', "-d", 3}, {-1, "-d", 3}}, ""},
      {"DoubleDashEndsAndIsSkipped", {"--", "-d"}, {{-1, kNoArg, 2}}, ""},
      {"DoubleDashAfterOption", {"-d", "--", "-d"}, {{'d', kNoArg, 2}, {-1, kNoArg, 3}}, ""},
      {"LoneDashIsFirstOperand", {"-", "-d"}, {{-1, kNoArg, 1}}, ""},
      {"OperandEndsOptions", {"a.ged", "-d"}, {{-1, kNoArg, 1}}, ""},
      {"OptionsThenOperands", {"-d", "a.ged", "-d"}, {{'d', kNoArg, 2}, {-1, kNoArg, 2}}, ""},
      {"NoWordsAtAll", {}, {{-1, kNoArg, 1}}, ""},
      {"EmptyWordIsOperand", {""}, {{-1, kNoArg, 1}}, ""},
      {"IllegalOption",
       {"-x", "g"},
       {{'?', kNoArg, 2}, {-1, kNoArg, 2}},
       "./pedcascade: illegal option -- x\n"},
      {"IllegalThenLetterInSameWord",
       {"-xd"},
       {{'?', kNoArg, 1}, {'d', kNoArg, 2}, {-1, kNoArg, 2}},
       "./pedcascade: illegal option -- x\n"},
      {"IllegalKeepsOptarg",
       {"-f", "p", "-x"},
       {{'f', "p", 3}, {'?', "p", 4}, {-1, "p", 4}},
       "./pedcascade: illegal option -- x\n"},
      {"ColonIsAlwaysIllegal",
       {"-:", "-d:"},
       {{'?', kNoArg, 2}, {'d', kNoArg, 2}, {'?', kNoArg, 3}, {-1, kNoArg, 3}},
       "./pedcascade: illegal option -- :\n./pedcascade: illegal option -- :\n"},
      {"OptionAfterArgumentClearsOptarg", {"-f", "abc", "-d"}, {{'f', "abc", 3}, {'d', kNoArg, 4}, {-1, kNoArg, 4}}, ""},
      {"EveryLetterWithArgument",
       {"-fA", "-rB", "-sC", "-nD", "-SE", "-CF", "-RG", "-MH", "-LI", "-mJ", "-pK"},
       {{'f', "A", 2}, {'r', "B", 3}, {'s', "C", 4}, {'n', "D", 5}, {'S', "E", 6}, {'C', "F", 7},
        {'R', "G", 8}, {'M', "H", 9}, {'L', "I", 10}, {'m', "J", 11}, {'p', "K", 12}, {-1, "K", 12}},
       ""},
  };
  return all;
}

class GetoptTable : public ::testing::TestWithParam<GetoptCase> {
 protected:
  // The reset also sets opterr back to 1, which some tests change to 0.
  void SetUp() override { cmdline::resetGetopt(); }
  void TearDown() override { cmdline::resetGetopt(); }
};

TEST_P(GetoptTable, StepsAndErrorText) {
  const GetoptCase& c = GetParam();
  ArgList args(c.words);
  // The capture must begin before the first call, as errors are written during the steps.
  cmdlinetest::StderrCapture capture;
  int stepNumber = 0;
  for (const Step& step : c.steps) {
    SCOPED_TRACE("step " + std::to_string(stepNumber++));
    EXPECT_EQ(cmdline::getopt(args.argc(), args.argv(), kOptions), step.result);
    EXPECT_EQ(cmdline::optind, step.optind);
    if (step.optarg == kNoArg) {
      EXPECT_EQ(cmdline::optarg, nullptr);
    } else {
      // A null optarg ends the test here, since the steps that follow depend on the same scan.
      ASSERT_NE(cmdline::optarg, nullptr);
      EXPECT_STREQ(cmdline::optarg, step.optarg);
    }
  }
  // text() also ends the capture, so it has to come after the last step.
  EXPECT_EQ(capture.text(), c.err);
}

// The case name becomes part of the test's name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, GetoptTable, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

class Getopt : public ::testing::Test {
 protected:
  void SetUp() override { cmdline::resetGetopt(); }
  void TearDown() override { cmdline::resetGetopt(); }
};

TEST_F(Getopt, OptargPointsIntoTheWords) {
  ArgList args({"-fabc", "-r", "7"});
  ASSERT_EQ(cmdline::getopt(args.argc(), args.argv(), kOptions), 'f');
  // The argument starts after the two characters "-f" of the same word; the next option has its
  // argument in a word of its own, so optarg equals that pointer.
  EXPECT_EQ(cmdline::optarg, args.argv()[1] + 2);
  ASSERT_EQ(cmdline::getopt(args.argc(), args.argv(), kOptions), 'r');
  EXPECT_EQ(cmdline::optarg, args.argv()[3]);
  EXPECT_EQ(args.storage[1], "-fabc");
}

TEST_F(Getopt, ErrorTextIsThreeSeparateWrites) {
  // The name is written as the platform gives it, with nothing between the pieces.
  ArgList args({"-q"});
  args.storage[0] = "/usr/local/bin/ped cascade";
  // The longer name may have moved the string's characters, so the pointer has to be taken again.
  args.pointers[0] = args.storage[0].data();
  cmdlinetest::StderrCapture capture;
  EXPECT_EQ(cmdline::getopt(args.argc(), args.argv(), kOptions), '?');
  EXPECT_EQ(capture.text(), "/usr/local/bin/ped cascade: illegal option -- q\n");
}

TEST_F(Getopt, OpterrZeroSilencesErrors) {
  ArgList args({"-x", "-f"});
  cmdline::opterr = 0;
  cmdlinetest::StderrCapture capture;
  EXPECT_EQ(cmdline::getopt(args.argc(), args.argv(), kOptions), '?');
  EXPECT_EQ(cmdline::getopt(args.argc(), args.argv(), kOptions), '?');
  // Both failures still use up their words: -x moves optind to 2, and -f without an argument to 3.
  EXPECT_EQ(cmdline::optind, 3);
  EXPECT_EQ(cmdline::getopt(args.argc(), args.argv(), kOptions), -1);
  EXPECT_EQ(capture.text(), "");
}

TEST_F(Getopt, ResetRestoresStartState) {
  ArgList args({"-dd", "-fx"});
  // Stops after the first of two letters, so a place inside the word is left for the reset to
  // clear.
  ASSERT_EQ(cmdline::getopt(args.argc(), args.argv(), kOptions), 'd');  // inside "-dd"
  cmdline::opterr = 0;
  cmdline::resetGetopt();
  EXPECT_EQ(cmdline::optind, 1);
  EXPECT_EQ(cmdline::optarg, nullptr);
  EXPECT_EQ(cmdline::opterr, 1);
  // A fresh start takes the first letter of the first word again.
  EXPECT_EQ(cmdline::getopt(args.argc(), args.argv(), kOptions), 'd');
  // Had the old place survived, this call would have taken the second d and moved optind on to 2.
  EXPECT_EQ(cmdline::optind, 1);
}

TEST_F(Getopt, WordsPastTheSixteenBitRangeAreNotScanned) {
  ArgList args(std::vector<std::string>(40000, "-d"));
  int letters = 0;
  while (cmdline::getopt(args.argc(), args.argv(), kOptions) == 'd') ++letters;
  // Words 1 to 32766 are scanned. The scan stops with optind at 32767, the largest signed 16-bit
  // value, although argc is 40001.
  EXPECT_EQ(letters, 32766);
  EXPECT_EQ(cmdline::optind, 32767);
}

TEST_F(Getopt, LetterWithHighBitIsNotMistakenForTheEnd) {
  ArgList args({"-\xff"});
  cmdline::opterr = 0;
  // Where char is signed, this letter has the value -1, the same as the end mark. It must come
  // back as 255.
  EXPECT_EQ(cmdline::getopt(args.argc(), args.argv(), "\xff"), 0xff);
  EXPECT_EQ(cmdline::getopt(args.argc(), args.argv(), "\xff"), -1);
}

}  // namespace
