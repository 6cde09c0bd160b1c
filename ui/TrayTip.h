#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// The tray tip: "Gavelstrand", the current fee, followed by ", 예상 <N>원"
// when a projection is given (while a measurement is on), and on a line of
// its own the fee of the last closed period when there is one (>= 0).
QString ComposeTrayTip(int32_t nFee, std::optional<int32_t> projectedFee, int32_t nLastPeriodFee);
