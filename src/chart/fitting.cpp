#include "chart/fitting.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "text/characters.h"

namespace chart {

char* trimRight(char* text) {
  std::size_t length = std::strlen(text);
  std::size_t kept = length;
  while (kept > 1 && text[kept - 1] == ' ') --kept;
  std::memset(text + kept, '\0', length - kept);
  return text;
}

void overlayText(char* destination, const char* text, std::int16_t maximum) {
  if (maximum <= 0) return;
  std::size_t count = strnlen(text, static_cast<std::size_t>(maximum));
  bool overwroteEnd = std::memchr(destination, '\0', count) != nullptr;
  std::memcpy(destination, text, count);
  if (overwroteEnd) destination[count] = '\0';
}

namespace {

// Other given names go first, down to one character, then the first given
// name, then the surname. ASCII parts: one byte is one character and column.
NameFieldLengths fitAsciiName(NameFieldLengths n, std::size_t blanks, std::int16_t width) {
  auto room = static_cast<long>(width);
  while (static_cast<long>(n.first + n.other + n.surname + blanks + 1) > room) {
    if (n.other > 1) {
      --n.other;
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
  if (text::isAscii(firstText) && text::isAscii(otherText) && text::isAscii(surnameText)) {
    return fitAsciiName(n, blanks, width);
  }
  NamePart first(firstText), other(otherText), surname(surnameText);
  auto room = static_cast<long>(width);
  while (static_cast<long>(first.columns + other.columns + surname.columns + blanks + 1) > room) {
    if (other.characters > 1) {
      other.shorten();
    } else if (first.characters > 1) {
      first.shorten();
    } else if (surname.characters > 0) {
      surname.shorten();
    } else {
      break;
    }
  }
  return NameFieldLengths{first.text.size(), other.text.size(), surname.text.size()};
}

char* appendPart(char* out, const char* part, std::size_t count, bool blankFirst) {
  if (blankFirst) *out++ = ' ';
  std::memcpy(out, part, count);
  return out + count;
}

}  // namespace

NameFieldLengths nameFieldLengths(const gedcom::PersonRecord& person) {
  return NameFieldLengths{fieldLength(person.firstGivenName), fieldLength(person.otherGivenNames),
                          fieldLength(person.surname)};
}

std::size_t putFullName(char* out, const gedcom::PersonRecord& person, const NameFieldLengths& lengths,
                        std::int16_t width) {
  bool hasFirst = lengths.first != 0;
  bool hasOther = lengths.other != 0;
  bool hasSurname = lengths.surname != 0;
  NameFieldLengths n = fitName(person, lengths, (hasOther ? 1 : 0) + (hasSurname ? 1 : 0), width);
  char* end = out;
  if (hasFirst) end = appendPart(end, person.firstGivenName, n.first, false);
  if (hasOther) end = appendPart(end, person.otherGivenNames, n.other, true);
  if (hasSurname) end = appendPart(end, person.surname, n.surname, true);
  *end = '\0';
  return static_cast<std::size_t>(end - out);
}

std::size_t putIndexName(char* out, const gedcom::PersonRecord& person, const NameFieldLengths& lengths,
                         std::int16_t width) {
  bool hasFirst = lengths.first != 0;
  bool hasOther = lengths.other != 0;
  bool hasSurname = lengths.surname != 0;
  NameFieldLengths n = fitName(person, lengths, (hasFirst ? 1 : 0) + (hasOther ? 1 : 0), width);
  char* end = out;
  if (hasSurname) end = appendPart(end, person.surname, n.surname, false);
  if (hasFirst) end = appendPart(end, person.firstGivenName, n.first, true);
  if (hasOther) end = appendPart(end, person.otherGivenNames, n.other, true);
  *end = '\0';
  return static_cast<std::size_t>(end - out);
}

char* formatFullName(char* out, const gedcom::PersonRecord& person, std::int16_t width) {
  putFullName(out, person, nameFieldLengths(person), width);
  return out;
}

char* formatIndexName(char* out, const gedcom::PersonRecord& person, std::int16_t width) {
  putIndexName(out, person, nameFieldLengths(person), width);
  return out;
}

std::size_t placeLength(const char* place, std::int16_t width) {
  if (width <= 0) return 0;
  return placeLength(place, std::strlen(place), width);
}

std::size_t placeLength(const char* place, std::size_t size, std::int16_t width) {
  if (width <= 0) return 0;
  while (size > 0 && place[size - 1] == ' ') --size;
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
  auto most = static_cast<std::size_t>(width - 1);
  if (size <= most) return size;
  return text::cutToColumns(std::string_view(place, size), most).bytes;
}

char* formatPlace(char* out, const char* place, std::int16_t width) {
  if (width <= 0) return out;
  std::size_t count = placeLength(place, width);
  std::memmove(out, place, count);
  out[count] = '\0';
  return out;
}

std::size_t eventDateLength(const gedcom::EventFact& event) {
  return std::min(fieldLength(event.date), sizeof event.date - 1);
}

char* eventDate(char* out, const gedcom::EventFact& event) {
  std::size_t count = eventDateLength(event);
  std::memcpy(out, event.date, count);
  out[count] = '\0';
  return out;
}

namespace {

// Index into kEntities for every byte; 0 means the byte stands for itself.
constexpr const char* kEntities[] = {"", "&amp;", "&lt;", "&gt;"};

constexpr std::array<std::uint8_t, 256> makeEscapeTable() {
  std::array<std::uint8_t, 256> table{};
  table['&'] = 1;
  table['<'] = 2;
  table['>'] = 3;
  return table;
}

constexpr std::array<std::uint8_t, 256> kEscapeTable = makeEscapeTable();

// How many of the first `limit` characters of `text` precede the first one
// that needs an entity.
inline std::size_t plainPrefix(const char* text, std::size_t limit) {
  const char* special = platform::firstOf<'&', '<', '>'>(text, limit);
  return special ? static_cast<std::size_t>(special - text) : limit;
}

}  // namespace

std::string escapeHtml(const char* text, std::size_t maxChars) {
  std::string result;
  appendEscapedHtml(result, text, maxChars);
  return result;
}

// Runs of bytes that stand for themselves are appended whole.
void appendEscapedHtml(std::string& out, const char* text, std::size_t maxChars) {
  std::size_t length = strnlen(text, maxChars);
  std::size_t plain = 0;
  for (std::size_t i = 0; i < length; ++i) {
    std::uint8_t entity = kEscapeTable[static_cast<unsigned char>(text[i])];
    if (entity == 0) continue;
    out.append(text + plain, i - plain);
    out.append(kEntities[entity]);
    plain = i + 1;
  }
  out.append(text + plain, length - plain);
}

namespace {

constexpr int kMaxDigits = 40;

// The text of `value` with at least `digits` digits (at most kMaxDigits) and
// its '-', written backwards from `end`; returns where it begins.
char* decimalBackwards(char* end, long value, int digits) {
  if (digits > kMaxDigits) digits = kMaxDigits;
  // The magnitude as unsigned, so that the most negative value has one too.
  unsigned long magnitude = value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  char* at = end;
  do {
    *--at = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (end - at < digits) *--at = '0';
  if (value < 0) *--at = '-';
  return at;
}

}  // namespace

// Runs of characters that stand for themselves are copied whole.
char* putEscapedHtml(char* out, const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    std::size_t plain = plainPrefix(text + i, length - i);
    std::memcpy(out, text + i, plain);
    out += plain;
    i += plain;
    if (i == length) break;
    const char* entity = kEntities[kEscapeTable[static_cast<unsigned char>(text[i])]];
    std::size_t size = std::strlen(entity);
    std::memcpy(out, entity, size);
    out += size;
  }
  return out;
}


std::size_t putEscapedHtmlWithin(char* out, const char* text, std::size_t length, std::size_t room,
                                 std::size_t* consumed) {
  // Most texts need no entity: the plain start is copied whole.
  std::size_t limit = length < room ? length : room;
  std::size_t plain = plainPrefix(text, limit);
  std::memcpy(out, text, plain);
  std::size_t used = plain;
  std::size_t taken = plain;
  for (; taken < length; ++taken) {
    std::uint8_t entity = kEscapeTable[static_cast<unsigned char>(text[taken])];
    if (entity == 0) {
      if (used + 1 > room) break;
      out[used++] = text[taken];
      continue;
    }
    std::size_t size = std::strlen(kEntities[entity]);
    if (used + size > room) break;
    std::memcpy(out + used, kEntities[entity], size);
    used += size;
  }
  // A cut inside a character, or between a character and its marks, goes
  // back to where the character begins.
  if (taken < length && static_cast<unsigned char>(text[taken]) >= 0x80) {
    std::size_t whole = text::cutToBytes(std::string_view(text, length), taken);
    if (whole < taken) {
      used = static_cast<std::size_t>(putEscapedHtml(out, text, whole) - out);
      taken = whole;
    }
  }
  if (consumed) *consumed = taken;
  return used;
}

namespace {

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
  unsigned long magnitude = value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  int count = digitCount(magnitude);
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
  if (magnitude >= 10) {
    std::memcpy(at - 2, &kDigitPairs[2 * magnitude], 2);
  } else {
    at[-1] = static_cast<char>('0' + magnitude);
  }
  return end;
}

void appendDecimal(std::string& out, long value, int width, int digits) {
  char text[kMaxDigits + 2];
  char* end = text + sizeof text;
  char* begin = decimalBackwards(end, value, digits);
  if (width > end - begin) out.append(static_cast<std::size_t>(width - (end - begin)), ' ');
  out.append(begin, static_cast<std::size_t>(end - begin));
}

std::size_t cutWithoutSplittingEntity(const char* text, std::size_t limit) {
  std::size_t length = strnlen(text, limit + 1);
  if (length <= limit) return length;
  // An entity that would straddle the cut starts at most kLongestEntity - 1
  // bytes before it.
  std::size_t from = limit >= kLongestEntity - 1 ? limit - (kLongestEntity - 1) : 0;
  for (std::size_t start = limit; start-- > from;) {
    if (text[start] != '&') continue;
    for (std::size_t e = 1; e < std::size(kEntities); ++e) {
      std::size_t size = std::strlen(kEntities[e]);
      if (start + size > limit && std::strncmp(text + start, kEntities[e], size) == 0) return start;
    }
    break;
  }
  return limit;
}

}  // namespace chart
