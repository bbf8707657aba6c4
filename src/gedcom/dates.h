// Dates as the GEDCOM file writes them, with their calendars named in words.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace gedcom {

/// Bytes a date can grow by when its calendars are named: the parentheses and
/// the names longer than what they replace.
constexpr std::size_t kCalendarGrowth = 64;

/// The date text of the DATE value `value` (UTF-8) when it names a calendar:
/// every escape "@#D" NAME "@" and every GEDCOM 7 word GREGORIAN, JULIAN,
/// HEBREW and FRENCH_R standing alone is removed, blank runs become one blank,
/// the ends are trimmed and, when a calendar other than the Gregorian was
/// named, " (" and the names of all of them, once each in order of first
/// appearance, joined by ", ", and ")" follow. Written into `out`, of at least
/// value.size() + kCalendarGrowth bytes; returns its length. Nothing (and the
/// value stays as written) when nothing was removed.
std::optional<std::size_t> dateWithCalendarNames(std::string_view value, char* out);

}  // namespace gedcom
