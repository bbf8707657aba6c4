/*
 * Fits names, places and dates to the space a chart has for them, working out lengths first and
 * copying bytes afterwards. For a name, putName counts the blanks from the full field lengths,
 * fitName shortens the parts, by bytes when all are ASCII and otherwise by clusters and their
 * columns, and the chosen order decides how they are joined. Name and place widths count one place
 * beyond the text, so width 16 leaves 15 columns.
 */
#include "chart/fitting.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "text/characters.h"

namespace chart {

void overlayText(char* destination, const char* text, std::int16_t maximum) {
  if (maximum <= 0) return;
  std::size_t count = strnlen(text, static_cast<std::size_t>(maximum));
  // Looked for before the copy, which would erase it. With "ab" in the row and "xyz" written at
  // its start, the old end is overwritten, so a new NUL goes to destination[3]; the row needs room
  // for that byte.
  bool overwroteEnd = std::memchr(destination, '\0', count) != nullptr;
  std::memcpy(destination, text, count);
  if (overwroteEnd) destination[count] = '\0';
}

namespace {

// Other given names go first, down to one character, then the suffix, whose
// blank goes with its last character, then the first given name, down to one
// character, then the surname. ASCII parts: one byte is one character and column.
NameFieldLengths fitAsciiName(NameFieldLengths n, std::size_t blanks, std::int16_t width) {
  auto room = static_cast<long>(width);
  // Lengths 4, 7, 5 and 2 (first, other, surname, suffix) with 3 blanks need 22 places. At width
  // 16 the other names shrink from 7 to 1 and the loop stops; at width 14 the suffix and its blank
  // go too, which leaves 13.
  while (static_cast<long>(n.first + n.other + n.surname + n.suffix + blanks + 1) > room) {
    if (n.other > 1) {
      --n.other;
    } else if (n.suffix > 0) {
      if (--n.suffix == 0) --blanks;
    } else if (n.first > 1) {
      --n.first;
    } else if (n.surname > 0) {
      --n.surname;
    } else {
      break;
    }
  }
  return n;
}

// A name part as the fitting shortens it: its bytes, columns and characters.
struct NamePart {
  std::string_view text;
  std::size_t columns;
  std::size_t characters;

  explicit NamePart(std::string_view part) : text(part), columns(0), characters(0) {
    for (std::size_t at = 0; at < part.size(); ++characters) {
      text::Cluster cluster = text::clusterAt(part.substr(at));
      columns += cluster.columns;
      at += cluster.bytes;
    }
  }
  // Drops the last character with its marks.
  void shorten() {
    std::size_t start = text::lastClusterStart(text);
    // Measured before the cut, while the cluster is still in the view. The caller makes sure that
    // a character is left.
    columns -= text::clusterAt(text.substr(start)).columns;
    text = text.substr(0, start);
    --characters;
  }
};

// The same in columns: a pass drops the last character and its columns.
NameFieldLengths fitName(const gedcom::PersonRecord& person, NameFieldLengths n, std::size_t blanks,
                         std::int16_t width) {
  std::string_view firstText(person.firstGivenName, n.first);
  std::string_view otherText(person.otherGivenNames, n.other);
  std::string_view surnameText(person.surname, n.surname);
  std::string_view suffixText(person.suffix, n.suffix);
  if (text::isAscii(firstText) && text::isAscii(otherText) && text::isAscii(surnameText) &&
      text::isAscii(suffixText)) {
    return fitAsciiName(n, blanks, width);
  }
  NamePart first(firstText), other(otherText), surname(surnameText), suffix(suffixText);
  auto room = static_cast<long>(width);
  while (static_cast<long>(first.columns + other.columns + surname.columns + suffix.columns + blanks + 1) > room) {
    if (other.characters > 1) {
      other.shorten();
    } else if (suffix.characters > 0) {
      suffix.shorten();
      if (suffix.characters == 0) --blanks;
    } else if (first.characters > 1) {
      first.shorten();
    } else if (surname.characters > 0) {
      surname.shorten();
    } else {
      break;
    }
  }
  // Lengths in bytes again, not columns. Parts are cut only at their ends, so each stays a prefix
  // of its field and a length is enough to copy it.
  return NameFieldLengths{first.text.size(), other.text.size(), surname.text.size(), suffix.text.size()};
}

char* appendPart(char* out, const char* part, std::size_t count, bool blankFirst) {
  if (blankFirst) *out++ = ' ';
  std::memcpy(out, part, count);
  return out + count;
}

// kNoName in `width` - 1 columns.
std::size_t putNoName(char* out, std::int16_t width) {
  std::size_t length = std::strlen(kNoName);
  // Keeps width - 1 from turning into a huge unsigned count when the width is 0 or negative. Width
  // 5 gives the 4 characters "(no ".
  if (width < 1) width = 1;
  length = std::min(length, static_cast<std::size_t>(width - 1));
  std::memcpy(out, kNoName, length);
  out[length] = '\0';
  return length;
}

}  // namespace

NameFieldLengths nameFieldLengths(const gedcom::PersonRecord& person) {
  return NameFieldLengths{fieldLength(person.firstGivenName), fieldLength(person.otherGivenNames),
                          fieldLength(person.surname), fieldLength(person.suffix)};
}

std::size_t putName(char* out, const gedcom::PersonRecord& person, const NameFieldLengths& lengths, NameOrder order,
                    std::int16_t width) {
  if (lengths.first == 0 && lengths.other == 0 && lengths.surname == 0 && lengths.suffix == 0) {
    return putNoName(out, width);
  }
  struct Part {
    const char* text;
    std::size_t NameFieldLengths::*length;
  };
  const Part first{person.firstGivenName, &NameFieldLengths::first};
  const Part other{person.otherGivenNames, &NameFieldLengths::other};
  const Part surname{person.surname, &NameFieldLengths::surname};
  const bool givenFirst = order == NameOrder::kGivenFirst;
  const Part parts[3] = {givenFirst ? first : surname, givenFirst ? other : first, givenFirst ? surname : other};
  // Each part there is has a blank before it, except the one that leads the
  // order; the suffix follows them all.
  std::size_t blanks = (lengths.*parts[1].length != 0 ? 1 : 0) + (lengths.*parts[2].length != 0 ? 1 : 0) +
                       (lengths.suffix != 0 ? 1 : 0);
  NameFieldLengths fitted = fitName(person, lengths, blanks, width);
  char* end = out;
  for (int i = 0; i < 3; ++i) {
    // The unfitted length decides here because fitting does not take back these parts' blanks: a
    // surname cut to nothing still has its counted blank. The suffix below goes by its fitted
    // length, since its blank was given back.
    if (lengths.*parts[i].length != 0) end = appendPart(end, parts[i].text, fitted.*parts[i].length, i > 0);
  }
  if (fitted.suffix != 0) end = appendPart(end, person.suffix, fitted.suffix, true);
  *end = '\0';
  return static_cast<std::size_t>(end - out);
}

std::size_t placeLength(const char* place, std::size_t size, std::int16_t width) {
  if (width <= 0) return 0;
  while (size > 0 && place[size - 1] == ' ') --size;
  // Runs after the trailing blanks are gone, so "Paris, France, " keeps its first 13 bytes; just
  // one comma is taken off.
  if (size > 0 && place[size - 1] == ',') --size;
  // Commas are few: each is found with memchr.
  const char* from = place;
  for (int commas = 1;; ++commas) {
    const char* comma = static_cast<const char*>(std::memchr(from, ',', size - static_cast<std::size_t>(from - place)));
    if (!comma) break;
    if (commas == 10) {
      size = static_cast<std::size_t>(comma - place);
      break;
    }
    from = comma + 1;
  }
  return text::bytesWithinColumns(std::string_view(place, size), static_cast<std::size_t>(width - 1));
}

std::size_t eventDateLength(const gedcom::EventFact& event) {
  // A date that fills its field without a NUL loses its last byte, which leaves room for the NUL
  // that eventDate adds.
  return std::min(fieldLength(event.date), sizeof event.date - 1);
}

char* eventDate(char* out, const gedcom::EventFact& event) {
  std::size_t count = eventDateLength(event);
  std::memcpy(out, event.date, count);
  out[count] = '\0';
  return out;
}

}  // namespace chart
