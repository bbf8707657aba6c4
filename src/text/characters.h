// Characters of GEDCOM text as a reader sees them: a character is one valid
// UTF-8 sequence or else a single byte; it takes 0, 1 or 2 columns. Texts are
// measured, cut and padded in columns, and a cut never separates a combining
// mark from the character it belongs to. The only user of ICU.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace text {

/// Bytes of the valid UTF-8 sequence at the start of `text` (no overlong
/// form, no surrogate, at most U+10FFFF) and its code point; 0 when the first
/// byte does not begin one.
std::size_t decodeUtf8(std::string_view text, char32_t& codePoint);

/// Columns of a code point: 0 for combining marks (Mn, Me), 2 for East Asian
/// wide and fullwidth characters, 1 for all others.
int codePointColumns(char32_t codePoint);

/// True when every byte of `text` is below 0x80.
bool isAscii(std::string_view text);

/// One character with the marks that belong to it.
struct Cluster {
  std::size_t bytes;
  std::size_t columns;
};

/// The character at the start of `text` (not empty) with the marks after it.
/// Marks follow a valid character; one at the start or after a stray byte is a
/// 0-column character of its own.
Cluster clusterAt(std::string_view text);

/// Columns of the whole text.
std::size_t textColumns(std::string_view text);

/// The longest start of `text` made of whole characters that fits in `columns`.
struct Cut {
  std::size_t bytes;
  std::size_t columns;
};
Cut cutToColumns(std::string_view text, std::size_t columns);

/// Bytes of the longest start of whole characters of `text` within `columns`
/// columns: cutToColumns(text, columns).bytes.
inline std::size_t bytesWithinColumns(std::string_view text, std::size_t columns) {
  // No character is narrower than one column per byte: a short text fits whole.
  return text.size() <= columns ? text.size() : cutToColumns(text, columns).bytes;
}

/// The longest start of whole characters within `bytes` bytes.
std::size_t cutToBytes(std::string_view text, std::size_t bytes);

/// Where the last character (with its marks) of `text` begins; 0 when empty.
std::size_t lastClusterStart(std::string_view text);

/// Appends `text` with the diacritical marks of its letters removed and its
/// non-ASCII letters case-folded, for ordering: each run of valid UTF-8 is
/// decomposed (NFD), marks of category Mn are dropped and every non-ASCII
/// character is simply case-folded; the result stays decomposed. Stray bytes
/// are kept.
void appendUnaccentedFolded(std::string_view text, std::string& out);

/// Appends the code points `points` composed (NFC) as UTF-8; as they are
/// when they cannot be composed.
void appendComposed(std::u32string_view points, std::string& out);

}  // namespace text
