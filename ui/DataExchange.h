#pragma once

#include "DialogExchange.h"

#include <QString>

#include <cstdint>
#include <optional>

// The dialogs' field conversions (DialogExchange.h, shared with every front end)
// on Qt's strings.

// Integer field to edit text: plain decimal, minus sign when negative.
QString FormatIntText(int32_t nValue);
// Edit text to integer field, like scanning "%d" (ParseIntField).
std::optional<int32_t> ParseIntText(const QString& text);
// Float field to edit text: "%.*g" at precision 6 with a '.' (FormatFloatField).
QString FormatFloatText(float fValue);
// Edit text to float field, like scanning "%lf" (ParseFloatField).
std::optional<float> ParseFloatText(const QString& text);
