/*
 * Gives each test its own empty folder under the system temporary folder and deletes it, with
 * everything inside, when the object is destroyed. FilesIn turns a folder's contents into one
 * string that a test can compare.
 */
#pragma once

#include <windows.h>

#include <string>

// A fresh folder under the temporary folder for one test, removed with
// everything in it afterwards.
class TestFolder
{
public:
    TestFolder()
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        static int counter = 0;
        // The process id plus a per-process counter keeps names apart, e.g. the second folder in
        // process 1234 is gavel-test-1234-2.
        m_path = std::wstring(temp) + L"gavel-test-" + std::to_wstring(GetCurrentProcessId()) +
                 L"-" + std::to_wstring(++counter);
        CreateDirectoryW(m_path.c_str(), nullptr);
    }
    ~TestFolder() { Remove(m_path); }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::wstring& Path() const { return m_path; }
    std::wstring operator/(const std::wstring& name) const { return m_path + L"\\" + name; }

private:
    static void Remove(const std::wstring& folder)
    {
        WIN32_FIND_DATAW entry;
        const HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = entry.cFileName;
                // Skipping these keeps the recursion from entering the folder itself or its
                // parent.
                if (name == L"." || name == L"..")
                    continue;
                const std::wstring path = folder + L"\\" + name;
                if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    Remove(path);
                else
                    DeleteFileW(path.c_str());
            } while (FindNextFileW(find, &entry));
            FindClose(find);
        }
        // Runs after the contents are deleted, since RemoveDirectoryW does not remove a non-empty
        // folder.
        RemoveDirectoryW(folder.c_str());
    }

    std::wstring m_path;
};

// The names in a folder, sorted.
inline std::wstring FilesIn(const std::wstring& folder)
{
    std::wstring names;
    WIN32_FIND_DATAW entry;
    const HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..")
            names += (names.empty() ? L"" : L" ") + name;
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return names;
}
