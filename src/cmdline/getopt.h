// Classic single-letter option parsing over the program's own argument list.
// It does not permute arguments: scanning ends at the first operand.
#pragma once

#include <cstdint>

namespace cmdline {

/// The parser's state. One instance; resetGetopt puts it back to its start.
struct GetoptState {
  /// Index of the next word to scan; after the options, of the first operand.
  std::int16_t optind = 1;
  /// Argument of the option just returned; nullptr for an option without one.
  char* optarg = nullptr;
  /// Nonzero: error messages are written to standard error.
  std::int16_t opterr = 1;
  /// Position of the next letter inside argv[optind]; 1 starts a new word.
  std::int16_t letterAt = 1;
};
extern GetoptState theGetopt;

/// The classic names of the parser's interface, for the fields of its state.
inline std::int16_t& optind = theGetopt.optind;
inline char*& optarg = theGetopt.optarg;
inline std::int16_t& opterr = theGetopt.opterr;

/// Returns the next option letter, '?' for an unknown letter or a missing
/// argument, -1 when the options are over.
std::int16_t getopt(int argc, char* const argv[], const char* options);

/// Puts the parser back to its start state (tests).
void resetGetopt();

}  // namespace cmdline
