#pragma once

#include <string>

// Where the program keeps its files on Windows:
// - the settings roam with the user: %APPDATA%\Gavelstrand\settings.ini;
// - the measurement, the history, the usage by the hour and the log stay on
//   this machine: %LOCALAPPDATA%\Gavelstrand\state, history.tsv, usage.tsv
//   and gavelstrand.log.
// Each is empty when the system has no such folder for the user.
std::wstring SettingsFolder();
std::wstring DataFolder();

std::wstring SettingsFilePath();
std::wstring StateFilePath();
std::wstring HistoryFilePath();
std::wstring UsageFilePath();
// The usage by application, beside the usage record.
std::wstring AppUsageFilePath();
std::wstring LogFilePath();
