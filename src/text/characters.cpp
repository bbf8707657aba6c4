/*
 * Decodes UTF-8 strictly, measures and cuts text in columns, and folds text for ordering. The
 * measuring and cutting loops step by clusterAt, which decodes one character, takes its width and
 * draws in the marks behind it; it yields at least one byte, so those loops end. Column counts of
 * pure ASCII text come straight from its size, without ICU. Where ICU cannot decompose or compose
 * a text, the text goes on unchanged, so callers get no error to handle.
 */
#include "text/characters.h"

#include <unicode/normalizer2.h>
#include <unicode/bytestream.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstring>

namespace text {

namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The allowed range of the second byte after a lead byte, which rules out
// overlong forms, surrogates and code points above U+10FFFF.
struct LeadRule {
  std::size_t length;
  unsigned char secondLow;
  unsigned char secondHigh;
};

LeadRule leadRule(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  // Has to stand before the E1 to EF range, which contains ED too: there ED A0 80, the surrogate
  // U+D800, would pass.
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  // Length 0 refuses the lead: continuation bytes 80 to BF, C0 and C1, and F5 to FF.
  return {0, 0, 0};
}

bool isMark(char32_t codePoint) {
  auto type = u_charType(static_cast<UChar32>(codePoint));
  return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK;
}

// A valid sequence at the start of `text` that is a mark: its bytes, else 0.
std::size_t markAt(std::string_view text) {
  if (text.empty() || static_cast<unsigned char>(text[0]) < 0x80) return 0;
  char32_t codePoint = 0;
  std::size_t bytes = decodeUtf8(text, codePoint);
  return bytes != 0 && isMark(codePoint) ? bytes : 0;
}

}  // namespace

// `codePoint` is written only on success; on a return of 0 it keeps the caller's value.
std::size_t decodeUtf8(std::string_view text, char32_t& codePoint) {
  if (text.empty()) return 0;
  auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  LeadRule rule = leadRule(lead);
  // The size is tested before text[1] is read, so a sequence cut off by the end of the text counts
  // as invalid.
  if (rule.length == 0 || text.size() < rule.length) return 0;
  auto second = static_cast<unsigned char>(text[1]);
  if (second < rule.secondLow || second > rule.secondHigh) return 0;
  // The mask keeps the payload of the lead: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. C3 A9
  // starts with 3, and 3 << 6 | 0x29 gives U+00E9.
  char32_t value = lead & (0x7F >> rule.length);
  for (std::size_t i = 1; i < rule.length; ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (!isContinuation(byte)) return 0;
    value = value << 6 | (byte & 0x3F);
  }
  codePoint = value;
  return rule.length;
}

int codePointColumns(char32_t codePoint) {
  if (codePoint < 0x80) return 1;
  // Marks are tested before the width, because a mark can be wide as well, as U+3099 is, and must
  // still take no column.
  if (isMark(codePoint)) return 0;
  auto width = u_getIntPropertyValue(static_cast<UChar32>(codePoint), UCHAR_EAST_ASIAN_WIDTH);
  return width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
}

namespace {

template <class Word>
Word wordAt(const char* at) {
  Word word;
  // Copied because `at` may be unaligned for Word, which a cast pointer must not be.
  std::memcpy(&word, at, sizeof word);
  return word;
}

}  // namespace

// Whole words, the last one overlapping the one before; a short text as two
// overlapping halves of the next smaller word size.
bool isAscii(std::string_view text) {
  const char* data = text.data();
  std::size_t size = text.size();
  std::uint64_t high = 0;
  if (size >= 8) {
    // Stops short of the last word, which the next line reads from the end: 20 bytes are read at
    // 0, 8 and 12, 16 bytes at 0 and 8.
    for (std::size_t at = 0; at + 8 < size; at += 8) high |= wordAt<std::uint64_t>(data + at);
    high |= wordAt<std::uint64_t>(data + size - 8);
  } else if (size >= 4) {
    high = wordAt<std::uint32_t>(data) | wordAt<std::uint32_t>(data + size - 4);
  } else if (size >= 2) {
    high = wordAt<std::uint16_t>(data) | wordAt<std::uint16_t>(data + size - 2);
  } else if (size == 1) {
    high = static_cast<unsigned char>(data[0]);
  }
  // Tests the top bit of every byte at once, whatever the byte order; an empty text leaves 0 and
  // counts as ASCII.
  return (high & 0x8080808080808080u) == 0;
}

// The text must not be empty: the result would still claim one byte, and a caller would step past
// the end.
Cluster clusterAt(std::string_view text) {
  char32_t codePoint = 0;
  std::size_t bytes = decodeUtf8(text, codePoint);
  if (bytes == 0) return {1, 1};  // a stray byte takes no marks
  Cluster cluster{bytes, static_cast<std::size_t>(codePointColumns(codePoint))};
  while (std::size_t mark = markAt(text.substr(cluster.bytes))) cluster.bytes += mark;
  return cluster;
}

std::size_t textColumns(std::string_view text) {
  if (isAscii(text)) return text.size();
  std::size_t columns = 0;
  for (std::size_t at = 0; at < text.size();) {
    Cluster cluster = clusterAt(text.substr(at));
    columns += cluster.columns;
    at += cluster.bytes;
  }
  return columns;
}

Cut cutToColumns(std::string_view text, std::size_t columns) {
  if (isAscii(text)) {
    std::size_t kept = text.size() < columns ? text.size() : columns;
    return {kept, kept};
  }
  Cut cut{0, 0};
  while (cut.bytes < text.size()) {
    // Plain ASCII goes byte by byte until a byte that may begin or hold a mark.
    auto byte = static_cast<unsigned char>(text[cut.bytes]);
    bool plain = byte < 0x80 && (cut.bytes + 1 == text.size() || static_cast<unsigned char>(text[cut.bytes + 1]) < 0x80);
    Cluster cluster = plain ? Cluster{1, 1} : clusterAt(text.substr(cut.bytes));
    // A wide character that would pass the limit is left out whole, so the cut may be a column
    // short: "a" and U+4E2D cut to 2 columns give 1 byte and 1 column. A 0-column character still
    // fits when the columns are used up.
    if (cut.columns + cluster.columns > columns) break;
    cut.columns += cluster.columns;
    cut.bytes += cluster.bytes;
  }
  return cut;
}

std::size_t cutToBytes(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text.size();
  std::size_t kept = 0;
  while (kept < text.size()) {
    std::size_t next = kept + clusterAt(text.substr(kept)).bytes;
    // For "e", U+0301 and "x" (4 bytes) cut to 2 bytes, the first character ends at 3, so nothing
    // is kept.
    if (next > bytes) break;
    kept = next;
  }
  return kept;
}

std::size_t lastClusterStart(std::string_view text) {
  std::size_t start = 0;
  // Walks from the front, since what a mark belongs to depends on the bytes before it; `start`
  // trails `at` by one character.
  for (std::size_t at = 0; at < text.size(); at += clusterAt(text.substr(at)).bytes) start = at;
  return start;
}

namespace {

// The length of the run of valid UTF-8 at the start of `text`.
std::size_t validRun(std::string_view text) {
  std::size_t at = 0;
  char32_t codePoint = 0;
  while (at < text.size()) {
    std::size_t bytes = decodeUtf8(text.substr(at), codePoint);
    if (bytes == 0) break;
    at += bytes;
  }
  return at;
}

void appendUtf8(char32_t c, std::string& out) {
  char bytes[4];
  int length = 0;
  // The macro checks neither room nor value: `c` must be a valid code point, which takes at most
  // the 4 bytes there are.
  U8_APPEND_UNSAFE(bytes, length, static_cast<UChar32>(c));
  out.append(bytes, static_cast<std::size_t>(length));
}

void appendRunUnaccentedFolded(std::string_view run, std::string& out) {
  if (isAscii(run)) {
    out.append(run);
    return;
  }
  UErrorCode status = U_ZERO_ERROR;
  // Fetched once; a failure of that first call leaves nullptr for later calls too, whose own
  // status says nothing of it. Hence the test of the pointer as well as the status.
  static const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  std::string decomposed;
  if (nfd) {
    icu::StringByteSink<std::string> sink(&decomposed);
    nfd->normalizeUTF8(0, icu::StringPiece(run.data(), static_cast<std::int32_t>(run.size())), sink, nullptr, status);
  }
  if (!nfd || U_FAILURE(status)) decomposed.assign(run);
  std::string_view rest = decomposed;
  while (!rest.empty()) {
    char32_t c = 0;
    std::size_t bytes = decodeUtf8(rest, c);
    rest.remove_prefix(bytes);
    // ASCII keeps its case, also as the base of a decomposed letter: U+00C9 becomes "E" and
    // U+0301, the mark is dropped and "E" stays a capital. U+00D8 has no decomposition and folds
    // to U+00F8.
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (u_charType(static_cast<UChar32>(c)) != U_NON_SPACING_MARK) {
      appendUtf8(static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT)), out);
    }
  }
}

}  // namespace

void appendComposed(std::u32string_view points, std::string& out) {
  auto length = static_cast<std::int32_t>(points.size());
  icu::UnicodeString run = icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(points.data()), length);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  icu::UnicodeString composed = U_SUCCESS(status) ? nfc->normalize(run, status) : run;
  // Covers both failures: no normalizer, where `nfc` was not used, and a normalization that failed
  // midway.
  if (U_FAILURE(status)) composed = run;
  composed.toUTF8String(out);
}

void appendUnaccentedFolded(std::string_view text, std::string& out) {
  while (!text.empty()) {
    std::size_t run = validRun(text);
    appendRunUnaccentedFolded(text.substr(0, run), out);
    if (run < text.size()) out += text[run];  // a stray byte stays
    // Steps over the stray byte just copied: "a", FF, "b" goes as run "a", byte FF, run "b".
    text.remove_prefix(run < text.size() ? run + 1 : run);
  }
}

}  // namespace text
