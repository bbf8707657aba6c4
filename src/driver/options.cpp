/*
 * Turns the command line into chart settings and prints the usage and settings texts. readOptions
 * takes letters from getopt one by one, and applyOption checks and stores each value; one that is
 * out of range or too long ends the run. Help and version words are found by a separate scan that
 * leaves the parser's position alone. Since getopt stops at the first operand, misplacedOption
 * looks for option-like words after it.
 */
#include "driver/options.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "chart/privacy.h"
#include "chart/settings.h"
#include "cmdline/getopt.h"
#include "platform/fatal.h"

namespace driver {

namespace {

// Every option's limits lie far inside this; more digits change no outcome.
constexpr std::int64_t kFarOutOfRange = std::int64_t{1} << 40;

const char* skipBlanks(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  return text;
}

}  // namespace

// "-12x" gives -12 and "abc" gives 0, with no sign of an error; setPerson asks namesNumber first
// to tell such a text from a number.
std::int64_t convertNumber(const char* text) {
  text = skipBlanks(text);
  bool negative = false;
  if (*text == '+' || *text == '-') negative = (*text++ == '-');
  std::int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    // Once value reaches 2 to the 40th, further digits are passed over, so the multiplication
    // cannot overflow: twenty nines stop at 9999999999999, still outside the range of a 32-bit
    // option.
    if (value < kFarOutOfRange) value = value * 10 + (*text - '0');
  }
  return negative ? -value : value;
}

bool namesNumber(const char* text) {
  text = skipBlanks(text);
  if (*text == '+' || *text == '-') ++text;
  return *text >= '0' && *text <= '9';
}

void showSettings() {
  const chart::ChartSettings& s = chart::settings();
  // An empty cross-reference means that the RIN is in force. The text shown is the one typed,
  // without an added '@'.
  if (!s.startXref.empty()) {
    std::printf("\"r\" Start rin %s\n", s.startText);
  } else {
    std::printf("\"r\" Start rin %d\n", s.startRin);
  }
  if (!s.spouseXref.empty()) {
    std::printf("\"s\" Start spouse rin %s\n", s.spouseText);
  } else {
    std::printf("\"s\" Start spouse rin %d\n", s.spouseRin);
  }
  std::printf("\"S\" Starting chart number %d\n", s.startChart);
  std::printf("\"C\" Contining chart number %d\n", s.continuingChart);
  std::printf("\"m\" Maximum generations to follow %d\n", s.maxGenerations);
  std::printf("\"f\" html file names start with %s\n", s.filePrefix);
  if (chart::privacyOn()) std::printf("\"P\" Private when living, years %d\n", s.privateYears);
}

void printUsage(const char* programName, std::FILE* versionStream) {
  std::printf("%s -[frsSCmRMn]<value> gedcomFileName\n", programName);
  // Standard output may be buffered while standard error is not; without the flush the version
  // line could come out ahead of the line above.
  if (versionStream == stderr) std::fflush(stdout);
  std::fprintf(versionStream, "REV %s\n", kVersionNumber);
  std::printf("Generate cascading pedigree charts from PAF data.\n");
  std::printf("Charts are identical to PAF generated charts with\n");
  std::printf("the addition of all notes displayed on following pages.\n");
  std::printf("Selectable options are:\n");
  showSettings();
  // The options the lines above do not name.
  std::printf("\"d\" Delete the index files of each GEDCOM file after use\n");
  std::printf("\"l\" List the individuals of each GEDCOM file instead of making charts\n");
  std::printf("\"p\" Printer type 0 or 1, no effect\n");
  std::printf("\"L\" Accepted, no effect\n");
  // showSettings leaves this option out while privacy is off, so it is named here instead.
  if (!chart::privacyOn()) std::printf("\"P\" Private when living, years 0 (off)\n");
}

void printPrinterTypes() {
  std::printf("Allowed printer types are:\n");
  std::printf("0 = Epson\n");
  std::printf("1 = HP\n");
}

namespace {

void setPrefix(const char* value) {
  // strcpy does not check the length, so this test has to come first.
  if (std::strlen(value) > static_cast<std::size_t>(chart::kMaxPrefix)) {
    platform::fatal(-1, stderr, "The file name prefix \"%s\" is longer than %d characters. Aborting\n",
                    value, chart::kMaxPrefix);
  }
  std::strcpy(chart::settingsToSet().filePrefix, value);
}

// The value of option -`letter` as a `Number`; a value whose digits do not
// fit ends the run rather than wrapping round to another number.
template <class Number>
Number numberOption(const char* value, char letter) {
  // The type sets the range: an int16_t option takes -32768 to 32767, so "-m 40000" ends the run.
  constexpr long lowest = std::numeric_limits<Number>::min();
  constexpr long highest = std::numeric_limits<Number>::max();
  std::int64_t number = convertNumber(value);
  if (number < lowest || number > highest) {
    platform::fatal(-1, stderr, "The value %s of option -%c is out of range (%ld to %ld). Aborting\n", value,
                    letter, lowest, highest);
  }
  return static_cast<Number>(number);
}

// -r and -s: a RIN, or a cross-reference that each GEDCOM file resolves,
// with its '@'s or without them (I27 is @I27@).
void setPerson(std::int32_t& rin, std::string& xref, const char*& text, const char* value, char letter) {
  // Only the pointer is kept, so the argument's text must stay in place as long as the settings
  // are read.
  text = value;
  if (namesNumber(value)) {
    rin = numberOption<std::int32_t>(value, letter);
    xref.clear();
  } else {
    // Each branch clears the other form, so a repeated option replaces an earlier one of either
    // kind.
    rin = 0;
    xref.clear();
    // "I27" becomes "@I27"; no closing '@' is added here.
    if (*skipBlanks(value) != '@') xref += '@';
    xref += value;
  }
}

void applyOption(int letter, const char* value, const char* programName) {
  chart::ChartSettings& s = chart::settingsToSet();
  switch (letter) {
    case 'f': setPrefix(value); break;
    case 'r': setPerson(s.startRin, s.startXref, s.startText, value, 'r'); break;
    case 's': setPerson(s.spouseRin, s.spouseXref, s.spouseText, value, 's'); break;
    case 'S': s.startChart = numberOption<std::int32_t>(value, 'S'); break;
    case 'C': s.continuingChart = numberOption<std::int32_t>(value, 'C'); break;
    case 'm': s.maxGenerations = numberOption<std::int16_t>(value, 'm'); break;
    case 'R': s.showRin = numberOption<std::int16_t>(value, 'R'); break;
    case 'P': s.privateYears = numberOption<std::int16_t>(value, 'P'); break;
    case 'd': s.deleteIndex = true; break;
    case 'l': s.listIndividuals = true; break;
    case 'p':
      if (numberOption<std::int16_t>(value, 'p') >= 2) {
        std::printf("Illegal printer type\n");
        printPrinterTypes();
        platform::exitProgram(-1);
      }
      break;
    case 'n':
    case 'M':
    case 'L':
      numberOption<std::int16_t>(value, static_cast<char>(letter));  // range only, no effect on the output
      break;
    // Also reached by the '?' that getopt returns for an unknown letter or a missing argument.
    default:
      printUsage(programName);
      platform::exitProgram(-1);
  }
}

}  // namespace

bool answerHelpOrVersion(int argc, char** argv) {
  // The scan does not tell option values from other words, so "-f --help" prints the usage too.
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      printUsage(argv[0], stdout);
    } else if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("pedcascade %s\n", kVersionNumber);
    } else {
      continue;
    }
    // Flushing here brings out a failed write, on a full disk for instance, before success is
    // reported.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) platform::fatalWriteError("standard output");
    return true;
  }
  return false;
}

// The parser's position carries over between calls, so a second reading needs resetGetopt first.
int readOptions(int argc, char** argv, bool* endedByDoubleDash) {
  // The default goes in before the parsing, so that -f can replace it.
  std::strcpy(chart::settingsToSet().filePrefix, "ped");
  for (;;) {
    int before = cmdline::optind;
    int letter = cmdline::getopt(argc, argv, kOptionString);
    if (letter == -1) {
      // The parser steps over a "--" that ends the options, and over nothing else.
      if (endedByDoubleDash) *endedByDoubleDash = cmdline::optind != before;
      break;
    }
    applyOption(letter, cmdline::optarg, argv[0]);
  }
  return cmdline::optind;
}

const char* misplacedOption(int first, int argc, char** argv) {
  for (int i = first + 1; i < argc; ++i) {
    const char* word = argv[i];
    if (std::strcmp(word, "--") == 0) return nullptr;
    char letter = word[0] == '-' ? word[1] : '\0';
    // strchr also finds the terminator and the ':' marks, hence the two tests before it: a lone
    // "-" is passed over, "-r" is reported and "-x" is not.
    if (letter != '\0' && letter != ':' && std::strchr(kOptionString, letter)) return word;
  }
  return nullptr;
}

}  // namespace driver
