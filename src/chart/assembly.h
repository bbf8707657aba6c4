// One chart: fifteen positions of four generations drawn into the open page,
// continuation charts queued for the fourth generation.
#pragma once

#include <cstdint>

#include "platform/file.h"

namespace chart {

/// Draws the chart of person 1 `rootRin` (with spouse `spouseRin`) into `page`; returns 1.
int makeChart(platform::File& page, std::int32_t rootRin, std::int32_t spouseRin);

}  // namespace chart
