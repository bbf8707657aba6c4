// The command line: option table, numeric conversion, usage and settings texts.
#pragma once

#include <cstdint>

namespace driver {

/// The option letters; every letter but 'd' and 'l' takes a value.
inline constexpr const char* kOptionString = "f:r:s:n:S:C:R:M:L:m:p:dl";
inline constexpr const char* kVersion = "REV 2.01";

/// Decimal conversion of an option value: blanks and tabs skipped, optional
/// sign, digits up to the first non-digit (none give 0). The exact value,
/// except that one far beyond 32 bits stays far beyond them.
std::int64_t convertNumber(const char* text);

/// Whether an -r or -s value is a number: after blanks and tabs a digit, or a
/// sign and a digit. Any other value names a cross-reference.
bool namesNumber(const char* text);

/// Prints the six settings lines on standard output.
void showSettings();
/// Prints the usage text (standard output, the version on standard error).
void printUsage(const char* programName);
/// Prints the list of printer types on standard output.
void printPrinterTypes();

/// Reads the options into the chart settings; returns the index of the first
/// operand. Bad options end the run with the usage text.
int readOptions(int argc, char** argv);

}  // namespace driver
