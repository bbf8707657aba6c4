/*
 * Formats a number by working out its full width first, then writing blanks, sign and leading
 * zeros forwards and the digits backwards from their known end, two at a time from a table.
 */
#include "platform/decimal.h"

#include <array>
#include <cstring>

namespace platform {

namespace {

constexpr int kMaxDigits = 40;

// "00" to "99", so that digits are written two at a time.
constexpr std::array<char, 200> makeDigitPairs() {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}

constexpr std::array<char, 200> kDigitPairs = makeDigitPairs();

// Counts in steps of two digits: 12345 shrinks to 123 and then 1, giving 1 + 2 + 2 = 5. Zero
// counts as one digit.
int digitCount(unsigned long magnitude) {
  int count = 1;
  for (; magnitude >= 100; magnitude /= 100) count += 2;
  return magnitude >= 10 ? count + 1 : count;
}

}  // namespace

// Written forwards, digit count first, so that nothing is copied twice.
char* putDecimal(char* out, long value, int width, int digits) {
  // Position numbers: two digits, no blanks.
  if (digits == 2 && width <= 2 && value >= 0 && value < 100) {
    std::memcpy(out, &kDigitPairs[2 * static_cast<std::size_t>(value)], 2);
    return out + 2;
  }
  if (digits > kMaxDigits) digits = kMaxDigits;
  // Negated as unsigned, since the lowest long has no positive counterpart.
  unsigned long magnitude = value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  int count = digitCount(magnitude);
  // For -7 with width 5 and digits 2, shown is 3, so two blanks, '-', '0' and '7' follow.
  int shown = (count > digits ? count : digits) + (value < 0 ? 1 : 0);
  for (int blanks = width - shown; blanks > 0; --blanks) *out++ = ' ';
  if (value < 0) *out++ = '-';
  for (int zeros = digits - count; zeros > 0; --zeros) *out++ = '0';
  char* end = out + count;
  char* at = end;
  for (; magnitude >= 100; magnitude /= 100) {
    at -= 2;
    std::memcpy(at, &kDigitPairs[2 * (magnitude % 100)], 2);
  }
  // One or two leading digits remain here; a single one must not be written as a pair, which would
  // overwrite the character before it.
  if (magnitude >= 10) {
    std::memcpy(at - 2, &kDigitPairs[2 * magnitude], 2);
  } else {
    at[-1] = static_cast<char>('0' + magnitude);
  }
  return end;
}

}  // namespace platform
