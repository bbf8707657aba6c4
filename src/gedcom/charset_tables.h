// The 8-bit character sets as tables of Unicode code points for the bytes
// 0x80 to 0xFF (index byte - 0x80; 0 where the set defines no character).
// Made by tools/charset_tables.py.
#pragma once

namespace gedcom {

extern const char32_t kAnsel[128];
extern const bool kAnselCombining[128];
extern const char32_t kCp1252[128];
extern const char32_t kCp437[128];
extern const char32_t kCp850[128];
extern const char32_t kMacRoman[128];

}  // namespace gedcom
