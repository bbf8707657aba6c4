// The command line: option table, numeric conversion, usage and settings texts.
#pragma once

#include <cstdint>
#include <cstdio>

namespace driver {

/// The option letters; every letter but 'd' and 'l' takes a value.
inline constexpr const char* kOptionString = "f:r:s:n:S:C:R:M:L:m:p:dl";
inline constexpr const char* kVersionNumber = "2.01";

/// Decimal conversion of an option value: blanks and tabs skipped, optional
/// sign, digits up to the first non-digit (none give 0). The exact value,
/// except that one far beyond 32 bits stays far beyond them.
std::int64_t convertNumber(const char* text);

/// Whether an -r or -s value is a number: after blanks and tabs a digit, or a
/// sign and a digit. Any other value names a cross-reference.
bool namesNumber(const char* text);

/// Prints the six settings lines on standard output.
void showSettings();
/// Prints the usage text on standard output, its version line on `versionStream`.
void printUsage(const char* programName, std::FILE* versionStream = stderr);
/// Prints the list of printer types on standard output.
void printPrinterTypes();

/// Answers a "--help" or "--version" word that comes before any "--" word:
/// prints the usage or "pedcascade VERSION" on standard output and returns
/// true. False when there is none.
bool answerHelpOrVersion(int argc, char** argv);

/// Reads the options into the chart settings; returns the index of the first
/// operand. Bad options end the run with the usage text. `endedByDoubleDash`,
/// when given, tells whether a "--" word ended the options.
int readOptions(int argc, char** argv, bool* endedByDoubleDash = nullptr);

/// The first operand after `first` that looks like an option ('-' and an
/// option letter) and stands before any "--" word among the operands;
/// nullptr when there is none.
const char* misplacedOption(int first, int argc, char** argv);

}  // namespace driver
