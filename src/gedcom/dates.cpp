#include "gedcom/dates.h"

#include <cstring>
#include <string_view>

#include "gedcom/lines.h"

namespace gedcom {
namespace {

struct Calendar {
  std::string_view name;   // as an escape or a GEDCOM 7 word writes it
  std::string_view shown;  // as the pages show it
};

constexpr Calendar kCalendars[] = {
    {"GREGORIAN", "Gregorian"}, {"JULIAN", "Julian"}, {"HEBREW", "Hebrew"},
    {"FRENCH R", "French Republican"}, {"FRENCH_R", "French Republican"}, {"ROMAN", "Roman"},
    {"UNKNOWN", "unknown calendar"},
};

constexpr std::string_view kGregorian = "Gregorian";

// GEDCOM 7 names the calendar by a word of its own before the date.
constexpr std::string_view kCalendarWords[] = {"GREGORIAN", "JULIAN", "HEBREW", "FRENCH_R"};

std::string_view shownName(std::string_view name) {
  for (const Calendar& calendar : kCalendars) {
    if (calendar.name == name) return calendar.shown;
  }
  return name;
}

// The calendars a date names, each once, in order of first appearance.
class NamedCalendars {
 public:
  void add(std::string_view name) {
    if (name.empty()) return;
    std::string_view shown = shownName(name);
    for (std::size_t i = 0; i < count_; ++i) {
      if (names_[i] == shown) return;
    }
    if (count_ < kMost) names_[count_++] = shown;
  }
  bool anyButGregorian() const {
    for (std::size_t i = 0; i < count_; ++i) {
      if (names_[i] != kGregorian) return true;
    }
    return false;
  }
  // " (Julian, Gregorian)"
  char* put(char* out) const {
    std::memcpy(out, " (", 2);
    out += 2;
    for (std::size_t i = 0; i < count_; ++i) {
      if (i > 0) {
        std::memcpy(out, ", ", 2);
        out += 2;
      }
      std::memcpy(out, names_[i].data(), names_[i].size());
      out += names_[i].size();
    }
    *out++ = ')';
    return out;
  }

 private:
  // An escape takes five bytes of a line of 255 at least, a word seven.
  static constexpr std::size_t kMost = 64;
  std::string_view names_[kMost];
  std::size_t count_ = 0;
};

// The escape at `at` ("@#D", a name, "@"): its length and name; 0 when there is none.
std::size_t escapeAt(std::string_view value, std::size_t at, std::string_view& name) {
  if (value[at] != '@' || value.substr(at, 3) != "@#D") return 0;
  std::size_t close = value.find('@', at + 3);
  if (close == std::string_view::npos) return 0;
  name = value.substr(at + 3, close - at - 3);
  return close + 1 - at;
}

// What a byte is to the search for calendars: the '@' of an escape, a letter
// that begins a word, or anything else.
enum ByteKind : unsigned char { kOther, kAt, kWordInitial };

struct ByteKinds {
  ByteKind kind[256];
  constexpr ByteKinds() : kind() {
    for (std::string_view word : kCalendarWords) kind[static_cast<unsigned char>(word[0])] = kWordInitial;
    kind[static_cast<unsigned char>('@')] = kAt;
  }
  ByteKind operator[](char c) const { return kind[static_cast<unsigned char>(c)]; }
};
constexpr ByteKinds kByteKinds;

// The calendar word that stands alone at `at`: its length; 0 when there is none.
std::size_t wordAt(std::string_view value, std::size_t at) {
  if (kByteKinds[value[at]] != kWordInitial || (at > 0 && !isBlank(value[at - 1]))) return 0;
  for (std::string_view word : kCalendarWords) {
    if (value.substr(at, word.size()) != word) continue;
    std::size_t end = at + word.size();
    if (end == value.size() || isBlank(value[end])) return word.size();
  }
  return 0;
}

// Most dates name no calendar: they are told before anything is written.
bool namesCalendar(std::string_view value) {
  for (std::size_t at = 0; at < value.size(); ++at) {
    if (kByteKinds[value[at]] == kAt || wordAt(value, at)) return true;
  }
  return false;
}

// The date with its escapes and words taken out and the calendars they name
// listed, when it has any.
std::optional<std::size_t> nameCalendars(std::string_view value, char* out) {
  NamedCalendars calendars;
  bool removed = false;
  bool blank = false;  // a blank is due before the next character kept
  char* end = out;
  for (std::size_t at = 0; at < value.size();) {
    std::string_view name;
    if (std::size_t escape = escapeAt(value, at, name)) {
      calendars.add(name);
      removed = true;
      at += escape;
    } else if (std::size_t word = wordAt(value, at)) {
      calendars.add(value.substr(at, word));
      removed = true;
      at += word;
    } else if (isBlank(value[at])) {
      blank = end != out;
      ++at;
    } else {
      if (blank) *end++ = ' ';
      blank = false;
      *end++ = value[at++];
    }
  }
  if (!removed) return std::nullopt;
  if (calendars.anyButGregorian()) end = calendars.put(end);
  return static_cast<std::size_t>(end - out);
}

}  // namespace

std::optional<std::size_t> dateWithCalendarNames(std::string_view value, char* out) {
  if (!namesCalendar(value)) return std::nullopt;
  return nameCalendars(value, out);
}

}  // namespace gedcom
