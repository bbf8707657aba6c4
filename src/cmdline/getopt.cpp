#include "cmdline/getopt.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/fatal.h"

namespace cmdline {

GetoptState theGetopt;

namespace {

constexpr std::int16_t kEndOfOptions = -1;
constexpr std::int16_t kError = '?';

/// The program's name, the complaint, then the letter and a newline.
void reportError(char* const argv[], const char* complaint, char letter) {
  if (!opterr) return;
  const char* program = argv[0] ? argv[0] : "";
  platform::writeError(program, std::strlen(program));
  platform::writeError(complaint, std::strlen(complaint));
  const char tail[2] = {letter, '\n'};
  platform::writeError(tail, sizeof tail);
}

/// Moves to the next letter; past the end of the word, on to the next word.
void stepLetter(char* const argv[]) {
  ++theGetopt.letterAt;
  if (argv[optind][theGetopt.letterAt] == '\0') {
    theGetopt.letterAt = 1;
    ++optind;
  }
}

bool optionsAreOver(int argc, char* const argv[]) {
  if (optind >= argc) return true;
  const char* word = argv[optind];
  return word == nullptr || word[0] != '-' || word[1] == '\0';
}

}  // namespace

std::int16_t getopt(int argc, char* const argv[], const char* options) {
  // optind is 16-bit: words past its range are never scanned, so it cannot wrap.
  argc = std::min(argc, static_cast<int>(INT16_MAX));
  if (theGetopt.letterAt == 1) {
    if (optionsAreOver(argc, argv)) return kEndOfOptions;
    if (std::strcmp(argv[optind], "--") == 0) {
      ++optind;
      return kEndOfOptions;
    }
  }

  char* word = argv[optind];
  char letter = word[theGetopt.letterAt];
  const char* declared = std::strchr(options, letter);
  if (letter == ':' || declared == nullptr) {
    reportError(argv, ": illegal option -- ", letter);
    stepLetter(argv);
    return kError;
  }

  if (declared[1] == ':') {
    if (word[theGetopt.letterAt + 1] != '\0') {
      optarg = &word[theGetopt.letterAt + 1];
      ++optind;
    } else if (++optind < argc) {
      optarg = argv[optind];
      ++optind;
    } else {
      reportError(argv, ": option requires an argument -- ", letter);
      theGetopt.letterAt = 1;
      return kError;
    }
    theGetopt.letterAt = 1;
    return static_cast<unsigned char>(letter);
  }

  stepLetter(argv);
  optarg = nullptr;
  return static_cast<unsigned char>(letter);
}

void resetGetopt() { theGetopt = GetoptState{}; }

}  // namespace cmdline
