#pragma once

#include <string>

// The tray icon's tip, UTF-8: "Gavelstrand", the current fee and, once a
// billing period has closed (lastPeriodFee >= 0), the fee of the last one, one
// per line.
std::string TrayTipText(int nFee, int nLastPeriodFee);
