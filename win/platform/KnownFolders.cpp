/*
 * Builds the program's file paths by adding its own folder name to the user's roaming or local
 * application-data folder. The system is asked to create that known folder if it is missing, but
 * not the program's subfolder. When the lookup fails, the folder is empty and InFolder returns an
 * empty path rather than a bare file name.
 */
#include "KnownFolders.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

namespace {

const wchar_t kProgramFolder[] = L"\\Gavelstrand";

std::wstring KnownFolder(REFKNOWNFOLDERID id)
{
    wchar_t* path = nullptr;
    std::wstring result;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path)) && path)
        result = std::wstring(path) + kProgramFolder;
    // Runs on the failure path as well; CoTaskMemFree accepts nullptr.
    CoTaskMemFree(path);
    return result;
}

std::wstring InFolder(const std::wstring& folder, const wchar_t* name)
{
    return folder.empty() ? std::wstring() : folder + L"\\" + name;
}

} // namespace

std::wstring SettingsFolder()
{
    return KnownFolder(FOLDERID_RoamingAppData);
}

std::wstring DataFolder()
{
    return KnownFolder(FOLDERID_LocalAppData);
}

std::wstring SettingsFilePath()
{
    return InFolder(SettingsFolder(), L"settings.ini");
}

std::wstring StateFilePath()
{
    return InFolder(DataFolder(), L"state");
}

std::wstring AppUsageFilePath()
{
    return InFolder(DataFolder(), L"apps.tsv");
}

std::wstring HistoryFilePath()
{
    return InFolder(DataFolder(), L"history.tsv");
}

std::wstring UsageFilePath()
{
    return InFolder(DataFolder(), L"usage.tsv");
}

std::wstring LogFilePath()
{
    return InFolder(DataFolder(), L"gavelstrand.log");
}
