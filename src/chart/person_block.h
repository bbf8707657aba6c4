// One person drawn at one chart position: the name and either the life events
// or a cross reference to the chart that already shows the person, and the
// person's line of the name index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "chart/fitting.h"
#include "gedcom/records.h"

namespace chart {

/// Width of the name and place texts built for a person block.
constexpr std::int16_t kTextWidth = 100;

/// The name a chart draws for `person` into `out` (kNameTextSize bytes):
/// kLivingName for someone presumed `living`, else the name given names
/// first in kTextWidth - 1 columns. Returns its length (a NUL follows it).
std::size_t putDrawnName(char* out, const gedcom::PersonRecord& person, const NameFieldLengths& lengths,
                         bool living);

/// Draws `person` (RIN `rin`) with `spouse` at position index `positionIndex`
/// (0 to 14). Returns 1 when drawn in full, 0 when drawn as a cross reference.
std::int16_t placePerson(const gedcom::PersonRecord& person, const gedcom::PersonRecord& spouse,
                         int positionIndex, std::int32_t rin);

/// The link, index name and RIN that begin the person's NameIndexLine.
std::string startIndexLine(const gedcom::PersonRecord& person, int position, std::int32_t rin);

/// Appends a blank and `date`, HTML-safe and right-aligned in 14 characters.
void appendIndexDate(std::string& line, const char* date);

}  // namespace chart
