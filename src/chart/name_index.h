// The name index: one line per person drawn in full, collected in "index.$$$",
// sorted and published as the index page (platform/file_names.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "chart/settings.h"
#include "fsort/fsort.h"
#include "gedcom/records.h"
#include "platform/file.h"
#include "platform/file_names.h"
#include "text/html.h"

namespace chart {

/// Characters of the index name in a NameIndexLine.
constexpr std::size_t kIndexNameWidth = 32;
/// Room of each date in a NameIndexLine (a longer date takes what it needs).
constexpr std::size_t kIndexDateWidth = 14;
/// Columns of the longest date text of a record.
constexpr std::size_t kLongestDate = gedcom::kDateColumns;

/// Most bytes of the index name and of each date in a NameIndexLine: as many
/// as columns of entities take. Text of more bytes (marks on every letter) is
/// cut there, so that the line stays one record of the sort.
constexpr std::size_t kIndexNameBytes = kIndexNameWidth * text::kLongestEntity;
constexpr std::size_t kIndexDateBytes = kLongestDate * text::kLongestEntity;

/// The longest NameIndexLine: the link with the longest prefix, a chart number
/// with sign and ten digits, the index name in its most bytes, "</A>", the
/// widest RIN and two dates in their most bytes.
constexpr std::size_t kLongestIndexLine =
    kMaxPrefix + platform::kChartLinkMarkup + kIndexNameBytes +
    (sizeof "</A>" - 1) + (sizeof " -2147483648" - 1) +
    2 * (1 + (kIndexDateBytes > kIndexDateWidth ? kIndexDateBytes : kIndexDateWidth));

/// Record length for sorting index lines: the line, its newline and a NUL.
constexpr std::uint16_t kIndexRecordLength = kLongestIndexLine + 2;

/// Opens "index.$$$" for writing, emptying it; ends the run on failure.
void openNameIndexFile();
/// Writes one line and a newline to the open name index file.
void writeNameIndexLine(const char* line);
/// The same for a line of `length` characters (no NUL among them).
void writeNameIndexLine(const char* line, std::size_t length);
/// Closes the open name index file.
void closeNameIndexFile();
/// Deletes "index.$$$"; one that cannot be deleted ends the run.
void deleteNameIndexFile();

/// The sort's comparison of two index lines (record references).
std::int16_t compareIndexLines(const char* const* first, const char* const* second);
/// Leading words of an index line's key that order lines as numbers.
constexpr std::uint8_t kIndexKeyOrderedWords = 3;
/// What compareIndexLines finds in a line of `length` characters every time:
/// the name's first 24 bytes, letters folded, in the key's first
/// kIndexKeyOrderedWords words, then where the index name starts and the
/// line's length.
void prepareIndexLine(const char* line, std::size_t length, fsort::RecordKey& key);
/// compareIndexLines of two lines given with their keys from prepareIndexLine.
std::int16_t compareIndexKeys(const char* first, const fsort::RecordKey& firstKey, const char* second,
                              const fsort::RecordKey& secondKey);

/// Copies the sorted index file `name` into `page` as
/// copyTextFile(name, page, kIndexRecordLength + 1) does.
void copySortedIndex(const char* name, platform::File& page);

/// Sorts the name index into the index page; returns 0, or -1 when
/// "temp2.$$$" could not be deleted ("Unable to delete temp2.$$$" and the
/// reason on standard error).
int writeNameIndexPage();

}  // namespace chart
