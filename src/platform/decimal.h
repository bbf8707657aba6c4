// Numbers on pages and on the console, written as printf writes them but
// straight into the caller's buffer.
#pragma once

namespace platform {

/// Writes `value` into `out` as printf's "%<width>.<digits>ld" writes it: at
/// least `digits` (1 to 40) digits, a '-' before negative values, blanks in
/// front up to `width` characters. `out` has room for `width` and for
/// `digits` + 21 characters; returns the end of what was written (no NUL is
/// added).
char* putDecimal(char* out, long value, int width, int digits);

}  // namespace platform
