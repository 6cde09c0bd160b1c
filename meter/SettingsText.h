#pragma once

#include "MeterSettings.h"

#include <string>
#include <string_view>

// The version of the settings file this program writes and reads.
constexpr int kSettingsVersion = 1;

// The settings as the text of settings.ini: the version in [General], every
// field of kSettingFields in [meter] (a later, optional one only when it is
// not its default), keys in alphabetical order, '\n' line ends. Files written by earlier builds
// read back the same.
std::string FormatSettings(const MeterSettings& settings);

// Reads a settings text. Returns empty and fills out when every field is
// there and is one the dialogs accept; otherwise says why in a few words and
// leaves out alone. pNewer, when given, says whether the text is a newer
// version's (a file that must be left as it is).
std::string ParseSettings(std::string_view text, MeterSettings& out, bool* pNewer = nullptr);
