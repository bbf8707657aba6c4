// Text helpers of the chart code: names in two orders fitted to a width, tidy
// places, dates, writing into canvas rows without disturbing what follows,
// and making GEDCOM text safe inside an HTML page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "gedcom/records.h"
#include "platform/bytes.h"

namespace chart {

/// Replaces trailing blanks by NULs, never touching the first character; returns `text`.
char* trimRight(char* text);

/// Copies at most `maximum` characters of `text` over `destination`; writes a NUL
/// behind them only when one of the overwritten characters was a NUL.
void overlayText(char* destination, const char* text, std::int16_t maximum);

/// Length of the text of a fixed field of `N` (16 or more) bytes: up to its
/// first NUL, at most `N`. The same as strnlen over the field, without a call.
template <std::size_t N>
std::size_t fieldLength(const char (&field)[N]) {
  static_assert(N >= 16);
  return platform::zeroAt(field, N);
}

/// Lengths of the three name fields of a person.
struct NameFieldLengths {
  std::size_t first;
  std::size_t other;
  std::size_t surname;
};
NameFieldLengths nameFieldLengths(const gedcom::PersonRecord& person);

/// Room for a fitted name: the three name fields and two blanks.
constexpr std::size_t kNameTextSize = 3 * gedcom::kTextFieldSize;

/// Given names then surname, fitted into `width` - 1 columns; returns `out`
/// (kNameTextSize bytes).
char* formatFullName(char* out, const gedcom::PersonRecord& person, std::int16_t width);
/// The same from the person's `lengths`; returns the length of the name (a NUL follows it).
std::size_t putFullName(char* out, const gedcom::PersonRecord& person, const NameFieldLengths& lengths,
                        std::int16_t width);

/// Surname then given names, fitted into `width` - 1 columns; returns `out`
/// (kNameTextSize bytes).
char* formatIndexName(char* out, const gedcom::PersonRecord& person, std::int16_t width);
/// The same from the person's `lengths`; returns the length of the name (a NUL follows it).
std::size_t putIndexName(char* out, const gedcom::PersonRecord& person, const NameFieldLengths& lengths,
                         std::int16_t width);

/// The place with trailing blanks, a final comma and parts past the tenth comma removed.
char* formatPlace(char* out, const char* place, std::int16_t width);
/// How many characters of `place` formatPlace keeps (they are its first ones).
std::size_t placeLength(const char* place, std::int16_t width);
/// The same for a place of `size` characters (its strlen).
std::size_t placeLength(const char* place, std::size_t size, std::int16_t width);

/// Copies the event's date text into `out` (20 bytes); returns `out`.
char* eventDate(char* out, const gedcom::EventFact& event);
/// Length of the text eventDate copies (the first characters of the date).
std::size_t eventDateLength(const gedcom::EventFact& event);

/// Longest entity the escaping writes, in bytes ("&amp;").
constexpr std::size_t kLongestEntity = 5;

/// The first `maxChars` characters of `text` with '&', '<' and '>' written as
/// entities; each entity stands for one character of the text.
std::string escapeHtml(const char* text, std::size_t maxChars = SIZE_MAX);
/// The same appended to `out`.
void appendEscapedHtml(std::string& out, const char* text, std::size_t maxChars = SIZE_MAX);
/// The same for the `length` characters of `text` (no NUL among them) into
/// `out`, which has room for kLongestEntity * `length` bytes; returns the end
/// of what was written (no NUL is added).
char* putEscapedHtml(char* out, const char* text, std::size_t length);
/// The same for as many of the `length` characters as fit whole (an entity is
/// never cut, nor a character or its marks) into `room` bytes; returns the
/// bytes written, and in `consumed` the characters of `text` they show.
std::size_t putEscapedHtmlWithin(char* out, const char* text, std::size_t length, std::size_t room,
                                 std::size_t* consumed = nullptr);

/// Appends `value` as printf's "%<width>.<digits>d" writes it (also for the
/// ld conversion): at least `digits` (1 to 40) digits, a '-' before negative
/// values, blanks in front up to `width` characters.
void appendDecimal(std::string& out, long value, int width, int digits);
/// The same into `out`, which has room for `width` and for `digits` + 21
/// characters; returns the end of what was written (no NUL is added).
char* putDecimal(char* out, long value, int width, int digits);

/// Bytes of the longest prefix of `text` within `limit` bytes that does not end
/// inside one of the entities escapeHtml writes.
std::size_t cutWithoutSplittingEntity(const char* text, std::size_t limit);

}  // namespace chart
