/*
 * Exercises the option layer inside the test process: telling numbers from cross-references,
 * storing option values, printing settings and usage, and sorting out the words around the file
 * names. Most tests run a table of cases through one driver function. The settings and the getopt
 * scan position are shared by the whole process, so a test that reads options resets both before
 * each case, and one that prints settings resets those first. Printed text is caught with gtest's
 * capture and compared whole or searched.
 */
#include "driver/options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "chart/settings.h"
#include "cmdline/getopt.h"

namespace {

struct Conversion {
  const char* text;
  // 64 bits wide, so that values just outside the 32-bit range can be expected exactly.
  std::int64_t expected;
};

// Reading stops at the first character that is no digit, so "12x" gives 12, and text without
// leading digits gives 0. Leading spaces and tabs are skipped but a newline is not: "\n5" gives 0.
// 2147483648, one past INT32_MAX, must come back unclamped, or a range check on the result could
// not notice it.
TEST(ConvertNumber, GivesTheExactValueOfTheDigits) {
  const Conversion cases[] = {
      {"12", 12},           {"12x", 12},          {"abc", 0},
      {"", 0},              {"70000", 70000},     {"-70000", -70000},
      {"  \t7", 7},         {"+15", 15},          {"- 3", 0},
      {"-0", 0},            {"007", 7},           {"-000032768", -32768},
      {"2147483648", 2147483648LL},              {"-2147483649", -2147483649LL},
      {"@I27@", 0},         {"\n5", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(driver::convertNumber(c.text), c.expected) << "text: \"" << c.text << "\"";
  }
  // Digits far beyond 64 bits stay far beyond every limit, with their sign.
  EXPECT_GT(driver::convertNumber("100000000000000000000000000000"), INT32_MAX);
  EXPECT_LT(driver::convertNumber("-100000000000000000000000000000"), INT32_MIN);
  EXPECT_GT(driver::convertNumber("18446744073709551616"), INT32_MAX);  // 2^64 would wrap to 0
}

// The result of convertNumber cannot make this distinction, since "-0" and "abc" both convert to
// 0. Trailing text does not matter: "12x" still names a number.
TEST(NamesNumber, WantsADigitOrASignAndADigitAfterBlanks) {
  for (const char* number : {"27", " \t7", "+1", "-0", "12x", "007"}) {
    EXPECT_TRUE(driver::namesNumber(number)) << number;
  }
  for (const char* other : {"@I27@", " \t@I27", "I27", "x@I27@", "", " ", "+", "- 3", "+x", "\n5", "abc"}) {
    EXPECT_FALSE(driver::namesNumber(other)) << other;
  }
}

// A value that is no number is a cross-reference, with its '@'s or without them.
TEST(PersonOptions, KeepTheTextAsGivenAndTheCrossReferenceWithItsFirstAt) {
  // A number sets the rin and leaves the cross-reference empty; other text leaves the rin 0. An
  // '@' is put in front unless the first character after blanks is one already, so " I18" becomes
  // "@ I18" with its blank kept, and the inner '@' of "I1@F1" does not count.
  struct Case {
    const char* value;
    std::int32_t rin;
    const char* xref;
  } cases[] = {
      {"27", 27, ""},          {" -5x", -5, ""},         {"@I27@", 0, "@I27@"}, {" \t@I2@", 0, " \t@I2@"},
      {"I18", 0, "@I18"},      {" I18", 0, "@ I18"},     {"abc", 0, "@abc"},     {"", 0, "@"},
      {"+x", 0, "@+x"},        {"I1@F1", 0, "@I1@F1"},
  };
  for (const Case& c : cases) {
    chart::resetSettings();
    cmdline::resetGetopt();
    std::string program = "pedcascade", flag = "-r", spouseFlag = "-s", value = c.value, file = "tree.ged";
    char* argv[] = {program.data(), flag.data(), value.data(), spouseFlag.data(), value.data(), file.data()};
    // 5 is the index of the file name, the first word after the two options and their values.
    EXPECT_EQ(driver::readOptions(6, argv), 5);
    const chart::ChartSettings& s = chart::settings();
    EXPECT_EQ(s.startRin, c.rin) << c.value;
    EXPECT_EQ(s.spouseRin, c.rin) << c.value;
    EXPECT_EQ(s.startXref, c.xref) << c.value;
    EXPECT_EQ(s.spouseXref, c.xref) << c.value;
    EXPECT_EQ(s.startText, argv[2]);
    EXPECT_EQ(s.spouseText, argv[4]);
  }
  // The last case would otherwise stay in the shared settings for later tests.
  chart::resetSettings();
}

TEST(Settings, PrintsTheSixLinesInOrder) {
  chart::resetSettings();
  // A value other than the default shows that the line is printed from the settings.
  chart::settingsToSet().startRin = 12;
  testing::internal::CaptureStdout();
  driver::showSettings();
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\"r\" Start rin 12\n"
            "\"s\" Start spouse rin 0\n"
            "\"S\" Starting chart number 1\n"
            "\"C\" Contining chart number 2\n"
            "\"m\" Maximum generations to follow 32767\n"
            "\"f\" html file names start with ped\n");
}

// The two streams are captured apart, so the order of the version line relative to the rest is not
// checked.
TEST(Usage, SendsTheVersionToStandardErrorAndTheRestToStandardOutput) {
  chart::resetSettings();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  driver::printUsage("pedcascade");
  std::fflush(stdout);
  std::string err = testing::internal::GetCapturedStderr();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(err, "REV 2.01\n");
  EXPECT_EQ(out,
            "pedcascade -[frsSCmRMn]<value> gedcomFileName\n"
            "Generate cascading pedigree charts from PAF data.\n"
            "Charts are identical to PAF generated charts with\n"
            "the addition of all notes displayed on following pages.\n"
            "Selectable options are:\n"
            "\"r\" Start rin 1\n"
            "\"s\" Start spouse rin 0\n"
            "\"S\" Starting chart number 1\n"
            "\"C\" Contining chart number 2\n"
            "\"m\" Maximum generations to follow 32767\n"
            "\"f\" html file names start with ped\n"
            "\"d\" Delete the index files of each GEDCOM file after use\n"
            "\"l\" List the individuals of each GEDCOM file instead of making charts\n"
            "\"p\" Printer type 0 or 1, no effect\n"
            "\"L\" Accepted, no effect\n");
}

// Every option letter has a line of the usage that names it, or a place in its first line.
TEST(Usage, NamesEveryOption) {
  chart::resetSettings();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  driver::printUsage("pedcascade");
  std::fflush(stdout);
  testing::internal::GetCapturedStderr();
  std::string out = testing::internal::GetCapturedStdout();
  const std::string named = out.substr(0, out.find('\n'));
  for (char letter : std::string(driver::kOptionString)) {
    // In a getopt string a colon marks the letter before it as taking a value; it is no option
    // itself.
    if (letter == ':') continue;
    // The search starts at "-[" to pass over the program name. A 'd' is first met in
    // "gedcomFileName", behind the ']', so it does not count and needs its own line. A letter not
    // found gives npos, which also fails the comparison.
    bool inFirstLine = named.find(letter, named.find("-[")) < named.find(']');
    bool ownLine = out.find(std::string("\n\"") + letter + "\" ") != std::string::npos;
    EXPECT_TRUE(inFirstLine || ownLine) << letter;
  }
}

// Owns the words and an argv array pointing into them. The words must not change after
// construction, and a copy of the object would still point into the original's words.
struct Arguments {
  std::vector<std::string> words;
  std::vector<char*> pointers;
  explicit Arguments(std::vector<std::string> list) : words(std::move(list)) {
    for (std::string& word : words) pointers.push_back(word.data());
    // Ends the array as argv ends in main; count() leaves this entry out.
    pointers.push_back(nullptr);
  }
  int count() const { return static_cast<int>(words.size()); }
  char** values() { return pointers.data(); }
};

TEST(MisplacedOption, FindsAnOptionLetterAfterTheFirstOperandBeforeAnyDoubleDash) {
  struct Case {
    std::vector<std::string> operands;
    const char* found;
  };
  const Case cases[] = {
      {{"a.ged", "-r", "18"}, "-r"},
      {{"a.ged", "b.ged", "-d"}, "-d"},
      {{"a.ged", "-r18"}, "-r18"},
      {{"a.ged", "-P", "100"}, "-P"},
      {{"-r", "-l"}, "-l"},          // the first operand is a file name whatever it looks like
      {{"-r", "b.ged"}, nullptr},
      {{"a.ged", "-", "b.ged"}, nullptr},  // "-" is standard input's name
      {{"a.ged", "-x"}, nullptr},          // no option letter
      {{"a.ged", "-:"}, nullptr},
      {{"a.ged", "--", "-r"}, nullptr},
      {{"a.ged", "b.ged"}, nullptr},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = {"pedcascade"};
    words.insert(words.end(), c.operands.begin(), c.operands.end());
    Arguments arguments(words);
    // The scan starts at index 1, the first operand behind the program name. The result is the
    // whole word, such as "-r18", or null when no operand is misplaced.
    const char* found = driver::misplacedOption(1, arguments.count(), arguments.values());
    EXPECT_STREQ(found, c.found) << words[1] << " " << words[2];
  }
}

TEST(ReadOptions, TellsWhetherADoubleDashEndedTheOptions) {
  struct Case {
    std::vector<std::string> words;
    int first;
    bool endedByDoubleDash;
  };
  const Case cases[] = {
      {{"pedcascade", "-d", "--", "-r"}, 3, true},
      {{"pedcascade", "-f", "--", "a.ged"}, 3, false},  // the prefix "--"
      {{"pedcascade", "-d", "a.ged", "--"}, 2, false},
      {{"pedcascade", "--"}, 2, true},
      {{"pedcascade", "-", "--"}, 1, false},
  };
  for (const Case& c : cases) {
    // Without this the scan would go on from where the previous case's words ended.
    cmdline::resetGetopt();
    chart::resetSettings();
    Arguments arguments(c.words);
    // Starts as the opposite of the expected answer, so a call that never writes the flag fails
    // the test.
    bool ended = !c.endedByDoubleDash;
    EXPECT_EQ(driver::readOptions(arguments.count(), arguments.values(), &ended), c.first) << c.words[1];
    EXPECT_EQ(ended, c.endedByDoubleDash) << c.words[1];
  }
}

}  // namespace
