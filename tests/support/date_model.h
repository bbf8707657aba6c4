// What a DATE value becomes on the pages, written out plainly for the tests
// to hold the program's reading against: the calendar escapes and words
// taken out, the blanks they leave collapsed, the calendars named.
#pragma once

#include <string>

namespace testsupport {

/// The date text of the DATE value `value` (UTF-8), before any cut to columns.
std::string plainCalendarDate(const std::string& value);

}  // namespace testsupport
