// The character set a GEDCOM file declares in its header, and the conversion
// of its 8-bit text to UTF-8 (names, places and dates, as they are decoded).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace gedcom {

enum class Charset : std::uint8_t {
  kUnchanged,  // UTF-8, ASCII, none declared or unknown: bytes stay as they are
  kAnsel,
  kCp1252,
  kCp437,
  kCp850,
  kMacRoman,
  kLatin1,
};

/// The set named by a CHAR value (case ignored, blanks around it trimmed).
Charset charsetNamed(std::string_view value);

/// Finds the declared set in a file's first lines, fed one at a time (without
/// their line ends): the first level-1 CHAR line of a header record that is
/// the file's first line ("0 HEAD", after a UTF-8 byte-order mark).
class HeadCharset {
 public:
  /// Looks at the next line; false once the answer is known.
  bool feed(std::string_view line);
  Charset charset() const { return charset_; }

 private:
  bool first_ = true;
  Charset charset_ = Charset::kUnchanged;
};

/// Most bytes of UTF-8 that one byte of an 8-bit set becomes.
constexpr std::size_t kConvertedBytesPerByte = 3;

/// The Unicode code point of `byte` (0x80 to 0xFF) in `set`; 0 when the set
/// does not define it.
char32_t codePointOf(Charset set, unsigned char byte);

/// Writes `text` converted from `set` to UTF-8 into `out`, which has room for
/// kConvertedBytesPerByte bytes per byte of `text`; returns the bytes written.
/// Undefined bytes are kept; ANSEL's marks move behind their letter and the
/// result is composed (NFC). Unchanged and ASCII text is copied.
std::size_t convertText(Charset set, std::string_view text, char* out);

}  // namespace gedcom
