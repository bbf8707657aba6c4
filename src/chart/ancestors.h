// Who stands at a chart position: a walk from person 1 through the families in
// which each person is a child, and the spouse shown beside each person.
#pragma once

#include <cstdint>

#include "gedcom/records.h"

namespace chart {

/// Whether there is a person at `position` (1 or more) of the chart of
/// `rootRin`: 1 or 0, as findRememberedAncestor returns.
std::int16_t hasAncestor(std::int32_t rootRin, std::int32_t position);

/// While a chart of `rootRin` is drawn nothing that the walks to its people read
/// changes: from rememberAncestors to forgetAncestors its results for that
/// root are kept, and the walk to a position goes on from the result for the
/// position's child. Results whose reads printed messages are not kept, so
/// the messages appear as often as before.
void rememberAncestors(std::int32_t rootRin);
void forgetAncestors();

/// Finds the person at `position` (1 or more) of the chart of `rootRin`.
/// Returns 1 with their RIN, or 0 with RIN 0 and the empty person (every
/// field cleared, sex 'D'); `person` is left pointing at the record, which
/// stays as it is until the next call of this, of chooseRememberedSpouse or
/// of rememberAncestors. The walk stops at anyone between person 1 and the
/// position who stands on a finished chart.
std::int16_t findRememberedAncestor(std::int32_t rootRin, std::int32_t position, std::int32_t& rin,
                                    const gedcom::PersonRecord*& person);

/// The spouse shown for `person` at `position`: for position 1 the record of
/// `spouseRin` as read, otherwise the person at position + 1 for a man and at
/// position - 1 for anyone else. Returns the spouse's RIN (0 when none);
/// `spouse` points at the record as findRememberedAncestor leaves it.
std::int32_t chooseRememberedSpouse(std::int32_t rootRin, std::int32_t spouseRin, std::int32_t position,
                                    const gedcom::PersonRecord& person, const gedcom::PersonRecord*& spouse);

namespace plain {

/// findRememberedAncestor with the record copied into `person`: the twin the
/// tests compare it with.
std::int16_t findAncestor(std::int32_t rootRin, std::int32_t position, std::int32_t& rin,
                          gedcom::PersonRecord& person);

/// chooseRememberedSpouse with the record copied into `spouse`, likewise.
std::int32_t chooseSpouse(std::int32_t rootRin, std::int32_t spouseRin, std::int32_t position,
                          const gedcom::PersonRecord& person, gedcom::PersonRecord& spouse);

}  // namespace plain

}  // namespace chart
