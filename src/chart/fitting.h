// Fitting a person's texts to the chart: names in two orders fitted to a
// width, tidy places, dates, and writing into canvas rows without disturbing
// what follows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gedcom/records.h"
#include "platform/bytes.h"

namespace chart {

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

/// Lengths of the four name fields of a person.
struct NameFieldLengths {
  std::size_t first;
  std::size_t other;
  std::size_t surname;
  std::size_t suffix;
};
NameFieldLengths nameFieldLengths(const gedcom::PersonRecord& person);

/// Room for a fitted name: the four name fields and three blanks.
constexpr std::size_t kNameTextSize = 4 * gedcom::kTextFieldSize;

/// What a person without any name part is called.
constexpr const char* kNoName = "(no name)";

/// The two orders of a name: given names, surname and suffix (on the charts),
/// and surname, given names and suffix (in the name index).
enum class NameOrder { kGivenFirst, kSurnameFirst };

/// The person's name in `order` from the name fields' `lengths`, fitted into
/// `width` - 1 columns, into `out` (kNameTextSize bytes), or kNoName when all
/// parts are empty; returns its length (a NUL follows it).
std::size_t putName(char* out, const gedcom::PersonRecord& person, const NameFieldLengths& lengths, NameOrder order,
                    std::int16_t width);

/// How many bytes of the place of `size` bytes (its strlen) are kept in
/// `width` - 1 columns (they are its first ones): trailing blanks, a final
/// comma and the parts from the tenth comma on are dropped.
std::size_t placeLength(const char* place, std::size_t size, std::int16_t width);

/// Copies the event's date text into `out` (the size of a date field); returns `out`.
char* eventDate(char* out, const gedcom::EventFact& event);
/// Length of the text eventDate copies (the first characters of the date).
std::size_t eventDateLength(const gedcom::EventFact& event);

}  // namespace chart
