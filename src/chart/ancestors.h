// Who stands at a chart position: a walk from person 1 through the families in
// which each person is a child, and the spouse shown beside each person.
#pragma once

#include <cstdint>

#include "gedcom/records.h"

namespace chart {

/// A record with every field cleared and sex 'D': nobody.
gedcom::PersonRecord emptyPerson();

/// Finds the person at `position` (1 or more) of the chart of `rootRin`. Returns
/// 1 with their RIN and record, or 0 with RIN 0 and the empty person. The walk
/// stops at anyone between person 1 and the position who stands on a finished chart.
std::int16_t findAncestor(std::int32_t rootRin, std::int32_t position, std::int32_t& rin,
                          gedcom::PersonRecord& person);

/// What findAncestor returns, without the RIN and record.
std::int16_t hasAncestor(std::int32_t rootRin, std::int32_t position);

/// While a chart of `rootRin` is drawn nothing that findAncestor reads
/// changes: from rememberAncestors to forgetAncestors its results for that
/// root are kept, and the walk to a position goes on from the result for the
/// position's child. Results whose reads printed messages are not kept, so
/// the messages appear as often as before.
void rememberAncestors(std::int32_t rootRin);
void forgetAncestors();

/// findAncestor without the copy: `person` is left pointing at the record
/// found, which stays as it is until the next call of this, of
/// chooseRememberedSpouse or of rememberAncestors.
std::int16_t findRememberedAncestor(std::int32_t rootRin, std::int32_t position, std::int32_t& rin,
                                    const gedcom::PersonRecord*& person);

/// The spouse shown for `person` at `position`: for position 1 the record of
/// `spouseRin` as read, otherwise the person at position + 1 for a man and at
/// position - 1 for anyone else. Returns the spouse's RIN (0 when none).
std::int32_t chooseSpouse(std::int32_t rootRin, std::int32_t spouseRin, std::int32_t position,
                          const gedcom::PersonRecord& person, gedcom::PersonRecord& spouse);

/// chooseSpouse without the copy, as findRememberedAncestor.
std::int32_t chooseRememberedSpouse(std::int32_t rootRin, std::int32_t spouseRin, std::int32_t position,
                                    const gedcom::PersonRecord& person, const gedcom::PersonRecord*& spouse);

}  // namespace chart
