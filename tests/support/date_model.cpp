#include "support/date_model.h"

#include <algorithm>
#include <map>
#include <vector>

namespace testsupport {
namespace {

bool isDateBlank(char c) { return c == ' ' || (c >= 9 && c <= 13); }

// The GEDCOM calendar names and how a date shows them.
std::string calendarShown(const std::string& name) {
  static const std::map<std::string, std::string> shown = {
      {"GREGORIAN", "Gregorian"}, {"JULIAN", "Julian"}, {"HEBREW", "Hebrew"}, {"FRENCH R", "French Republican"},
      {"FRENCH_R", "French Republican"}, {"ROMAN", "Roman"}, {"UNKNOWN", "unknown calendar"}};
  auto found = shown.find(name);
  return found == shown.end() ? name : found->second;
}

}  // namespace

// The escapes are first marked out, then the words between blanks looked
// at; a value that named no calendar stays as written.
std::string plainCalendarDate(const std::string& value) {
  constexpr char kMark = '\x01';  // where an escape stood: no blank, no character
  std::map<std::size_t, std::string> named;  // by position in the value
  std::string marked = value;
  bool removed = false;
  for (std::size_t at = marked.find("@#D"); at != std::string::npos; at = marked.find("@#D", at + 1)) {
    std::size_t close = marked.find('@', at + 3);
    if (close == std::string::npos) break;
    named[at] = marked.substr(at + 3, close - at - 3);
    marked.replace(at, close + 1 - at, close + 1 - at, kMark);
    removed = true;
  }
  std::vector<std::string> words;
  for (std::size_t at = 0; at < marked.size();) {
    if (isDateBlank(marked[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < marked.size() && !isDateBlank(marked[end])) ++end;
    std::string word = marked.substr(at, end - at);
    if (word == "GREGORIAN" || word == "JULIAN" || word == "HEBREW" || word == "FRENCH_R") {
      named[at] = word;
      removed = true;
    } else {
      word.erase(std::remove(word.begin(), word.end(), kMark), word.end());
      if (!word.empty()) words.push_back(word);
    }
    at = end;
  }
  if (!removed) return value;
  std::string date;
  for (const std::string& word : words) date += (date.empty() ? "" : " ") + word;
  std::vector<std::string> calendars;
  bool other = false;
  for (const auto& [at, name] : named) {
    if (name.empty()) continue;
    std::string shown = calendarShown(name);
    if (std::find(calendars.begin(), calendars.end(), shown) == calendars.end()) calendars.push_back(shown);
    other = other || shown != "Gregorian";
  }
  if (!other) return date;
  date += " (";
  for (std::size_t i = 0; i < calendars.size(); ++i) date += (i ? ", " : "") + calendars[i];
  return date + ")";
}

}  // namespace testsupport
