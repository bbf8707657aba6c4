// Classic single-letter option parsing over the program's own argument list.
// It does not permute arguments: scanning ends at the first operand.
#pragma once

#include <cstdint>

namespace cmdline {

/// Index of the next word to scan; after the options, of the first operand.
extern std::int16_t optind;
/// Argument of the option just returned; nullptr for an option without one.
extern char* optarg;
/// Nonzero: error messages are written to standard error.
extern std::int16_t opterr;

/// Returns the next option letter, '?' for an unknown letter or a missing
/// argument, -1 when the options are over.
std::int16_t getopt(int argc, char* const argv[], const char* options);

/// Puts the parser back to its start state (tests).
void resetGetopt();

}  // namespace cmdline
