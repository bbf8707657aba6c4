// Arbitrary argument lists through the wildcard expansion, the option parser
// and the option conversions, in a small directory tree of its own.
//
// Input: one flag byte, then the words of the argument list separated by NUL
// bytes (entry 0 first). Flag bit 0: the first word is the option string of a
// raw parser run instead of the program's own.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "chart/settings.h"
#include "cmdline/getopt.h"
#include "cmdline/wildcard.h"
#include "driver/options.h"
#include "harness.h"

namespace fs = std::filesystem;

namespace {

// The exit status expected of a run that the program ends itself, for a failed expansion as well
// as for bad options. A run that returns normally shows up as -1 instead.
constexpr int kFailureStatus = 255;

// The option syntax, written down once more to compare the parser with.
struct ReferenceParser {
  int optind = 1;
  int position = 1;  // of the next letter in argv[optind]; 1 starts a word
  char* optarg = nullptr;

  // Returns the next option letter, '?' for an error, or -1 at the end of the options. With
  // options "dlf:" and the word "-dlfout", the calls give 'd' (position becomes 2), 'l' (position
  // 3), then 'f' with optarg at "out", optind one further and position back at 1.
  int next(int argc, char* const argv[], const char* options) {
    if (position == 1) {
      // Only the start of a word is tested, since later letters belong to a word already accepted.
      // A lone "-" ends the options and stays as an operand, while "--" is stepped over. The test
      // of optind comes first because with an argc of 0 there is no argv[1] to read.
      if (optind >= argc || argv[optind][0] != '-' || argv[optind][1] == '\0') return -1;
      if (std::strcmp(argv[optind], "--") == 0) {
        ++optind;
        return -1;
      }
    }
    char* word = argv[optind];
    char letter = word[position];
    const char* declared = std::strchr(options, letter);
    // A ':' in the option string only marks the letter before it, so strchr finding one does not
    // make it an option. The letter is never NUL, which strchr would find at the string's end,
    // because stepLetter leaves a word when its letters run out.
    if (letter == ':' || declared == nullptr) {
      stepLetter(word);
      return '?';
    }
    if (declared[1] != ':') {
      stepLetter(word);
      // A letter without a value clears optarg, whereas both error returns leave the earlier value
      // in place. compareParsers relies on this difference.
      optarg = nullptr;
      // The cast keeps bytes above 127 positive. Where char is signed, the letter 0xFF would
      // otherwise return -1 and look like the end of the options.
      return static_cast<unsigned char>(letter);
    }
    if (word[position + 1] != '\0') {
      optarg = word + position + 1;
      ++optind;
    } else if (++optind < argc) {
      // The whole next word is the value, even if it is empty or begins with '-': "-f" followed by
      // "-d" gives the value "-d".
      optarg = argv[optind++];
    } else {
      // The value is missing and optind has already reached argc. Position must go back to 1 so
      // that the next call takes the path that returns -1 instead of reading argv[argc].
      position = 1;
      return '?';
    }
    position = 1;
    return static_cast<unsigned char>(letter);
  }

 private:
  // Moves to the next letter, or to the start of the next word after the last one, so position
  // never rests on a terminator between calls.
  void stepLetter(const char* word) {
    ++position;
    if (word[position] == '\0') {
      position = 1;
      ++optind;
    }
  }
};

// Decimal text to its exact value: blanks and tabs, a sign, digits. Values
// beyond 32 bits only need to stay beyond them.
std::int64_t referenceNumber(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  std::int64_t value = 0;
  while (*text >= '0' && *text <= '9') {
    // The cap keeps long digit strings from overflowing: at most 2^50 * 10 + 9 is computed, which
    // fits in 64 bits, and the capped value is still far outside 32 bits. Text without digits
    // gives 0, and "12abc" gives 12.
    value = std::min<std::int64_t>(value * 10 + (*text++ - '0'), std::int64_t{1} << 50);
  }
  return negative ? -value : value;
}

// What a number means to an option: itself within 32 bits, else only its side.
std::int64_t outcome(std::int64_t number) {
  // All values too large become 2147483648 and all too small become -2147483649. Two conversions
  // that saturate differently, say at 3000000000 and at 2^50, thus still compare as equal.
  return std::clamp<std::int64_t>(number, std::int64_t{INT32_MIN} - 1, std::int64_t{INT32_MAX} + 1);
}

// Both limits are included: for a 16-bit Number, 32767 fits and 32768 does not.
template <class Number>
bool fits(std::int64_t number) {
  return number >= std::numeric_limits<Number>::min() && number <= std::numeric_limits<Number>::max();
}

// A cross-reference with its '@' after blanks, or a value that does not
// begin like a number; the number's own text otherwise.
std::string crossReferenceOf(const char* text) {
  const char* start = text;
  while (*start == ' ' || *start == '\t') ++start;
  // The text is returned whole, with any blanks before the '@'.
  if (*start == '@') return text;
  if (*start == '+' || *start == '-') ++start;
  // An empty result tells the caller that the value is a number: "12" and " -3" give "". Otherwise
  // '@' goes before the untouched text, so "I5" becomes "@I5", "-x" becomes "@-x" and an empty
  // value becomes "@".
  if (*start >= '0' && *start <= '9') return "";
  return std::string("@") + text;
}

// Entries of the tree the patterns are matched against.
void makeTree() {
  // Directories come first, parents before children, because neither create_directory nor ofstream
  // makes a missing parent.
  for (const char* dir : {"sub", "sub/deeper", "UPPER", "dir.ged", "empty", ".hiddendir"}) {
    fs::create_directory(dir);
  }
  for (const char* file : {"FAMILY.GED", "ancestor.ged", "Notes.TXT", "a", "b.c.d", "name with space.ged",
                           ".hidden.ged", "what?.ged", "star*.ged", "sub/x.ged", "sub/Y.GED", "sub/.dot",
                           "sub/deeper/z.ged", "UPPER/Inside.Ged", ".hiddendir/h.ged"}) {
    std::ofstream(file) << "0 HEAD\n";
  }
  std::ofstream(std::string(200, 'L') + ".ged") << "0 HEAD\n";
}

// Patterns may not leave the tree: the rest of the machine is not part of the test.
bool staysInTree(const std::string& word) {
  // A word without wildcards is let through whatever path it names. Among patterns, ".." is
  // refused anywhere, even inside a name such as "a..b*".
  if (std::strpbrk(word.c_str(), "*?") == nullptr) return true;
  return !word.empty() && word[0] != '/' && word.find("..") == std::string::npos;
}

bool pointsIntoWord(const char* pointer, int argc, char* const argv[]) {
  for (int i = 0; i < argc; ++i) {
    // The terminator counts as part of the word, since an empty word taken as a value leaves
    // optarg pointing right at it.
    if (pointer >= argv[i] && pointer <= argv[i] + std::strlen(argv[i])) return true;
  }
  return false;
}

// The raw parser against the reference, with every value converted.
void compareParsers(int argc, char* const argv[], const char* options) {
  // The parser keeps its place between calls, so it has to start afresh to be in step with the new
  // reference.
  cmdline::resetGetopt();
  ReferenceParser reference;
  // Every call moves on by a letter or a word.
  std::size_t mostCalls = static_cast<std::size_t>(argc) + 2;
  for (int i = 0; i < argc; ++i) mostCalls += std::strlen(argv[i]);
  for (std::size_t calls = 0;; ++calls) {
    fuzzing::check(calls <= mostCalls, "the option parser does not come to an end");
    // Taken before the call so that a '?' result can be checked to leave optarg alone.
    char* before = cmdline::optarg;
    int letter = cmdline::getopt(argc, argv, options);
    int expected = reference.next(argc, argv, options);
    fuzzing::check(letter == expected, "getopt returns another result than the option syntax gives");
    fuzzing::check(cmdline::optind == reference.optind, "getopt leaves optind elsewhere");
    if (letter == -1) break;
    if (letter == '?') {
      fuzzing::check(cmdline::optarg == before, "an error changes optarg");
      continue;
    }
    fuzzing::check(cmdline::optarg == reference.optarg, "getopt returns another optarg");
    if (cmdline::optarg != nullptr) {
      fuzzing::check(pointsIntoWord(cmdline::optarg, argc, argv), "optarg points outside the words");
      fuzzing::check(outcome(driver::convertNumber(cmdline::optarg)) == outcome(referenceNumber(cmdline::optarg)),
                     "convertNumber differs from the decimal conversion");
    }
  }
  // The scan can stop at argc but not beyond it. An empty list leaves optind at its starting value
  // of 1.
  fuzzing::check(cmdline::optind >= 1 && cmdline::optind <= (argc > 0 ? argc : 1),
                 "optind is outside the argument list");
}

// What readOptions should make of the list: the settings, or the failure.
struct ExpectedOptions {
  chart::ChartSettings settings;
  bool fails = false;
  int firstOperand = 1;
};

// Replays the options in order into default settings and stops at the first bad one. The other
// fields of a failed result mean nothing, and compareOptions does not look at them.
ExpectedOptions expectedOptions(int argc, char* const argv[]) {
  ExpectedOptions result;
  chart::ChartSettings& s = result.settings;
  ReferenceParser parser;
  for (;;) {
    int letter = parser.next(argc, argv, driver::kOptionString);
    if (letter == -1) break;
    const char* value = parser.optarg;
    switch (letter) {
      case 'f':
        if (std::strlen(value) > static_cast<std::size_t>(chart::kMaxPrefix)) {
          result.fails = true;
          return result;
        }
        std::strcpy(s.filePrefix, value);
        break;
      case 'r':
      case 's': {
        std::int32_t& rin = letter == 'r' ? s.startRin : s.spouseRin;
        std::string& xref = letter == 'r' ? s.startXref : s.spouseXref;
        (letter == 'r' ? s.startText : s.spouseText) = value;
        // The reference and the number are both rewritten each time, so the last option wins: "-r
        // 7 -r @I5@" ends with startRin 0, and the reverse order ends with 7 and an empty
        // startXref.
        xref = crossReferenceOf(value);
        if (!xref.empty()) {
          rin = 0;
          break;
        }
        if (!fits<std::int32_t>(referenceNumber(value))) {
          result.fails = true;
          return result;
        }
        rin = static_cast<std::int32_t>(referenceNumber(value));
        break;
      }
      case 'd':
        s.deleteIndex = true;
        break;
      case 'l':
        s.listIndividuals = true;
        break;
      case 'S':
      case 'C': {
        std::int64_t number = referenceNumber(value);
        if (!fits<std::int32_t>(number)) {
          result.fails = true;
          return result;
        }
        (letter == 'S' ? s.startChart : s.continuingChart) = static_cast<std::int32_t>(number);
        break;
      }
      case 'm':
      case 'R':
      case 'p':
      case 'n':
      case 'M':
      case 'L':
      case 'P': {
        std::int64_t number = referenceNumber(value);
        // These values must fit 16 bits, so 32768 is a failure. For 'p' the number must also be
        // below 2, negative ones included. The letters p, n, M and L are checked for range but
        // change no field compared here.
        if (!fits<std::int16_t>(number) || (letter == 'p' && number >= 2)) {
          result.fails = true;
          return result;
        }
        auto narrow = static_cast<std::int16_t>(number);
        if (letter == 'm') s.maxGenerations = narrow;
        if (letter == 'R') s.showRin = narrow;
        if (letter == 'P') s.privateYears = narrow;
        break;
      }
      // Reached by the '?' of an unknown letter or a missing value, among others.
      default:
        result.fails = true;
        return result;
    }
  }
  result.firstOperand = parser.optind;
  return result;
}

void compareOptions(int argc, char** argv) {
  cmdline::resetGetopt();
  chart::resetSettings();
  // Worked out before readOptions runs. Fields that no option sets are compared as well, so a
  // default ChartSettings has to equal what resetSettings leaves behind.
  ExpectedOptions expected = expectedOptions(argc, argv);
  int first = 0;
  int status = fuzzing::runUntilExit([&] { first = driver::readOptions(argc, argv); });
  if (expected.fails) {
    fuzzing::check(status == kFailureStatus, "bad options do not end the run with status 255");
    return;
  }
  fuzzing::check(status == -1, "good options end the run");
  const chart::ChartSettings& s = chart::settings();
  const chart::ChartSettings& e = expected.settings;
  fuzzing::check(first == expected.firstOperand, "readOptions returns another first operand");
  fuzzing::check(s.startRin == e.startRin && s.spouseRin == e.spouseRin && s.startChart == e.startChart &&
                     s.continuingChart == e.continuingChart && s.maxGenerations == e.maxGenerations &&
                     s.showRin == e.showRin && s.privateYears == e.privateYears && s.deleteIndex == e.deleteIndex &&
                     s.startXref == e.startXref && s.spouseXref == e.spouseXref &&
                     s.startText == e.startText && s.spouseText == e.spouseText &&
                     s.listIndividuals == e.listIndividuals,
                 "the options set other numbers than their values say");
  fuzzing::check(std::strcmp(s.filePrefix, e.filePrefix) == 0, "the prefix is not the -f value");
}

void checkExpansion(int argc, char** argv, int oldArgc, char** oldArgv, bool anyWildcard) {
  if (!anyWildcard) {
    // Without a wildcard the very same array must come back, not an equal copy.
    fuzzing::check(argc == oldArgc && argv == oldArgv, "a list without wildcards was replaced");
    return;
  }
  fuzzing::check(argc >= 0, "negative argument count");
  for (int i = 0; i < argc; ++i) {
    fuzzing::check(argv[i] != nullptr, "an expanded entry is missing");
    fuzzing::check(std::strlen(argv[i]) <= 80 + 256, "an expanded entry is longer than a name can be");
  }
  fuzzing::check(argv[argc] == nullptr, "the expanded list has no end marker");
}

}  // namespace

// The order matters: makeTree uses relative names, so the scratch directory must be current before
// it runs.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::catchProgramExits();
  fuzzing::enterScratchDirectory("arguments");
  makeTree();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool ownOptionString = (data[0] & 1) != 0;
  // One word exists from the start, so an input of only the flag byte is a list with an empty
  // entry 0. Each NUL opens another word, and a NUL at the end adds an empty one.
  std::vector<std::string> words(1);
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] == 0) {
      words.emplace_back();
    } else {
      words.back() += static_cast<char>(data[i]);
    }
  }
  std::string options = driver::kOptionString;
  // With the bit set, "ab:", NUL, "p", NUL, "-a" gives the options "ab:" and the list "p", "-a".
  // If there is only one word, the list becomes empty and argc is 0. This string goes to
  // compareParsers alone; compareOptions keeps the program's own.
  if (ownOptionString) {
    options = words.front();
    words.erase(words.begin());
  }
  bool anyWildcard = false;
  for (const std::string& word : words) {
    if (!staysInTree(word)) return 0;
    anyWildcard = anyWildcard || std::strpbrk(word.c_str(), "*?") != nullptr;
  }

  // The list as the system hands it over: writable words and an end marker.
  std::vector<std::vector<char>> storage;
  for (const std::string& word : words) storage.emplace_back(word.c_str(), word.c_str() + word.size() + 1);
  std::vector<char*> list;
  for (auto& word : storage) list.push_back(word.data());
  list.push_back(nullptr);

  fuzzing::resetModules();
  int argc = static_cast<int>(words.size());
  // A separate variable, because the expansion may put another list in its place while list.data()
  // stays as the original to compare with.
  char** argv = list.data();
  int status = fuzzing::runUntilExit([&] { cmdline::dosWld(argc, argv); });
  if (status == -1) {
    checkExpansion(argc, argv, static_cast<int>(words.size()), list.data(), anyWildcard);
    compareParsers(argc, argv, options.c_str());
    compareOptions(argc, argv);
  } else {
    fuzzing::check(status == kFailureStatus, "the expansion failed with a status other than 255");
  }
  // Converts each word, also those no option took as a value and those of a failed expansion.
  for (const std::string& word : words) {
    fuzzing::check(outcome(driver::convertNumber(word.c_str())) == outcome(referenceNumber(word.c_str())),
                   "convertNumber differs from the decimal conversion");
  }
  fuzzing::resetModules();
  return 0;
}
