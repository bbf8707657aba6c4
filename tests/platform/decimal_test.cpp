/*
 * Compares the decimal writer with snprintf over widths, minimum digit counts and the extreme
 * values of long.
 */
#include "platform/decimal.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>

namespace {

TEST(Decimal, WritesWhatPrintfWrites) {
  const long values[] = {0, 1, -1, 7, -7, 42, 99, 100, -100, 999, 1000, 12345, -12345, 32767, -32768,
                         123456, 2147483647, -2147483647 - 1, LONG_MAX, LONG_MIN};
  for (long value : values) {
    for (int width = 0; width <= 8; ++width) {
      // Starts at 1, because with a precision of 0 printf writes no digits at all for the value 0.
      for (int digits = 1; digits <= 6; ++digits) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%*.*ld", width, digits, value);
        char put[64];
        *platform::putDecimal(put, value, width, digits) = '\0';
        EXPECT_STREQ(put, expected) << value << " " << width << " " << digits;
      }
    }
  }
}

}  // namespace
