/*
 * Fills a new settings value with each field's table default, and checks a whole settings value
 * against the ranges and tests the dialogs accept, field by field in table order.
 */
#include "MeterSettings.h"

MeterSettings::MeterSettings()
{
    ForEachField(kSettingFields, [this](const auto& field) { field.Of(*this) = field.def; });
}

bool IsInterfaceName(const std::string& name)
{
    if (name.size() > kMaxInterfaceName)
        return false;
    for (char c : name)
        if (c == '/' || c == ':' || static_cast<unsigned char>(c) <= ' ')
            return false;
    return true;
}

std::string FirstInvalidSetting(const MeterSettings& s)
{
    std::string first;
    ForEachField(kSettingFields, [&](const auto& field) {
        // Only the first failing key is kept.
        if (first.empty() && !field.Accepts(field.Of(s)))
            first = field.key;
    });
    return first;
}
