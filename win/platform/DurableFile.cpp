/*
 * Keeps the program's files on Windows so a crash or power cut leaves them in a known state.
 * Before writing, both writers create missing folders and move any folder, link or device at the
 * target aside. Replacing writes a freshly created temporary, flushes it and renames it over the
 * target; appending writes and flushes in place. Readers tell a missing file (Missing, no error)
 * from one that cannot be read (Failed, with a message), and either read it whole up to a limit or
 * hand it out in 64 KiB pieces. CWinKeptBytes puts these behind IKeptBytes, converting paths and
 * messages with Widen and Narrow.
 */
#include "DurableFile.h"

#include "KnownFolders.h"
#include "WinText.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

// A null error is left alone, so callers may pass nullptr to drop the message.
void SetError(std::wstring* error, const std::wstring& what, DWORD code)
{
    if (error)
        *error = what + L": " + ErrorText(code);
}

// Closes a file handle when it goes out of scope.
struct FileHandle
{
    HANDLE h = INVALID_HANDLE_VALUE;
    ~FileHandle()
    {
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
    // Called only while the handle is open; resetting h stops the destructor from closing it a
    // second time.
    void Close()
    {
        CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
    }
};

// Loops until every byte is taken, in calls of at most 1 GiB because WriteFile counts in a DWORD,
// so 3 GiB goes out as three calls. A short write only advances the view, and a call that writes
// nothing counts as failure, so the loop cannot spin.
bool WriteAll(HANDLE h, std::string_view data)
{
    while (!data.empty()) {
        const DWORD chunk = data.size() > 1u << 30 ? 1u << 30 : DWORD(data.size());
        DWORD written = 0;
        if (!WriteFile(h, data.data(), chunk, &written, nullptr) || written == 0)
            return false;
        data.remove_prefix(written);
    }
    return true;
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

// "C:\a\b.txt" gives "C:\a"; a bare "b.txt" gives an empty string, which MakeFolders takes as
// nothing to create.
std::wstring FolderOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// Recursive. For "C:\a\b" with neither folder there, creating b fails with ERROR_PATH_NOT_FOUND,
// so C:\a is made first and b is tried again. An existing name counts only if it is a folder, and
// a folder created meanwhile counts as made on the retry. Other errors, or a path with no parent
// left, give false.
bool MakeFolders(const std::wstring& folder)
{
    if (folder.empty() || CreateDirectoryW(folder.c_str(), nullptr))
        return true;
    DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS)
        return (GetFileAttributesW(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (code != ERROR_PATH_NOT_FOUND)
        return false;
    const std::wstring parent = FolderOf(folder);
    if (parent.empty() || parent == folder || !MakeFolders(parent))
        return false;
    return CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool WriteFileDurably(const std::wstring& path, std::string_view data, std::wstring* error,
                      std::wstring* movedAside)
{
    if (!MakeFolders(FolderOf(path))) {
        SetError(error, L"cannot create the folder of " + path, GetLastError());
        return false;
    }
    // A fresh temporary file, never one a crashed run or somebody else left.
    FileHandle file;
    std::wstring temp;
    // Names run "<path>.tmp-<pid>-0", then "-1" and on, up to 100 tries. CREATE_NEW fails rather
    // than open a leftover. Any other error, where no folder, link or device stands at the name,
    // is real and ends the search.
    for (int attempt = 0; attempt < 100 && file.h == INVALID_HANDLE_VALUE; ++attempt) {
        temp = path + L".tmp-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(attempt);
        file.h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        // Taken (a file, or a folder someone made there): the next name.
        if (file.h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
            WhyNotKeptFile(temp).empty())
            break;
    }
    if (file.h == INVALID_HANDLE_VALUE) {
        SetError(error, L"cannot create " + temp, GetLastError());
        return false;
    }
    // The data is flushed before the rename so path never names a file whose bytes are still only
    // in memory. On any failure the temporary is deleted, so no partial copy stays beside path.
    if (!WriteAll(file.h, data) || !FlushFileBuffers(file.h)) {
        const DWORD code = GetLastError();
        // The file was opened without sharing, so the handle must be closed before the temporary
        // can be deleted or renamed.
        file.Close();
        DeleteFileW(temp.c_str());
        SetError(error, L"cannot write " + temp, code);
        return false;
    }
    file.Close();
    // Whatever is in the file's place is kept aside, not replaced unseen.
    if (!ClearKeptPath(path, movedAside, error)) {
        DeleteFileW(temp.c_str());
        return false;
    }
    // REPLACE_EXISTING swaps a plain file at path in one step; WRITE_THROUGH returns only once the
    // move is on disk.
    if (!MoveFileExW(temp.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD code = GetLastError();
        DeleteFileW(temp.c_str());
        SetError(error, L"cannot replace " + path, code);
        return false;
    }
    return true;
}

bool AppendDurably(const std::wstring& path, std::string_view data, std::wstring* error,
                   std::string_view headerIfNew, std::wstring* movedAside)
{
    if (!MakeFolders(FolderOf(path))) {
        SetError(error, L"cannot create the folder of " + path, GetLastError());
        return false;
    }
    if (!ClearKeptPath(path, movedAside, error))
        return false;
    FileHandle file;
    // The path was cleared first, so OPEN_ALWAYS either opens a plain file or creates one.
    // FILE_APPEND_DATA puts every write at the end, and FILE_SHARE_READ lets readers keep the file
    // open.
    file.h = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file.h == INVALID_HANDLE_VALUE) {
        SetError(error, L"cannot open " + path, GetLastError());
        return false;
    }
    LARGE_INTEGER size{};
    // The size is looked at only when there is a header to write. An existing empty file also gets
    // the header, and a failed size query counts as not new.
    const bool isNew = !headerIfNew.empty() && GetFileSizeEx(file.h, &size) && size.QuadPart == 0;
    if ((isNew && !WriteAll(file.h, headerIfNew)) || !WriteAll(file.h, data) ||
        !FlushFileBuffers(file.h)) {
        SetError(error, L"cannot write " + path, GetLastError());
        return false;
    }
    return true;
}

std::wstring WhyNotKeptFile(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return {};
    // A link or junction first: it may also say folder.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return L"is a link";
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return L"is a folder";
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return L"is a device";
    return {};
}

// Returns true with movedTo untouched when nothing is in the way. After a move, movedTo reads
// "<path> is a folder; moved it to <aside>".
bool ClearKeptPath(const std::wstring& path, std::wstring* movedTo, std::wstring* error)
{
    const std::wstring why = WhyNotKeptFile(path);
    if (why.empty())
        return true;
    const std::wstring aside = MoveAside(path);
    if (aside.empty()) {
        SetError(error, path + L" " + why + L" and cannot be moved aside", GetLastError());
        return false;
    }
    if (movedTo)
        *movedTo = path + L" " + why + L"; moved it to " + aside;
    return true;
}

// Opens path for reading; false when there is nothing to read, with result
// saying why (a missing file is no failure).
static bool OpenForReading(const std::wstring& path, DWORD flags, FileHandle& file,
                           FileRead& result)
{
    // flags is joined into the attribute argument, which is how ReadFileInPieces asks for
    // sequential caching. The handle stays in the caller's FileHandle, which closes it.
    file.h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | flags, nullptr);
    if (file.h != INVALID_HANDLE_VALUE)
        return true;
    const DWORD code = GetLastError();
    // Not found, for the file or its folder, leaves result at Missing with no error; anything else
    // is Failed.
    if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) {
        result.outcome = FileRead::Failed;
        SetError(&result.error, L"cannot read " + path, code);
    }
    return false;
}

FileRead ReadWholeFile(const std::wstring& path, size_t maxBytes)
{
    FileRead result;
    FileHandle file;
    if (!OpenForReading(path, 0, file, result))
        return result;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.h, &size) || uint64_t(size.QuadPart) > maxBytes) {
        result.outcome = FileRead::Failed;
        result.error = path + L" is larger than " + std::to_wstring(maxBytes) + L" bytes";
        return result;
    }
    result.data.resize(size_t(size.QuadPart));
    DWORD read = 0;
    // An empty file skips ReadFile and comes back as Read with no data. Otherwise one ReadFile
    // must fill the buffer, and a short read clears data so a Failed result carries none.
    if (!result.data.empty() &&
        (!ReadFile(file.h, result.data.data(), DWORD(result.data.size()), &read, nullptr) ||
         read != result.data.size())) {
        result.outcome = FileRead::Failed;
        result.data.clear();
        SetError(&result.error, L"cannot read " + path, GetLastError());
        return result;
    }
    result.outcome = FileRead::Read;
    return result;
}

FileRead ReadFileInPieces(const std::wstring& path,
                          const std::function<void(std::string_view)>& take)
{
    FileRead result;
    FileHandle file;
    if (!OpenForReading(path, FILE_FLAG_SEQUENTIAL_SCAN, file, result))
        return result;
    // One 64 KiB buffer is reused, so each view handed to take is valid only during that call.
    std::string buffer(64 * 1024, '\0');
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.h, buffer.data(), DWORD(buffer.size()), &read, nullptr)) {
            result.outcome = FileRead::Failed;
            SetError(&result.error, L"cannot read " + path, GetLastError());
            return result;
        }
        if (read == 0)
            break;
        take(std::string_view(buffer.data(), read));
    }
    result.outcome = FileRead::Read;
    return result;
}

// Two moves within one local-time second share a stamp; the loop then adds "-1", "-2" and so on
// until a name is free. MOVEFILE_REPLACE_EXISTING is left out, so an existing name is never
// overwritten.
std::wstring MoveAside(const std::wstring& path)
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    wchar_t stamp[32];
    swprintf(stamp, 32, L"%04u%02u%02u-%02u%02u%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
             now.wMinute, now.wSecond);
    std::wstring aside = path + L".bad-" + stamp;
    for (int n = 1; Exists(aside); ++n)
        aside = path + L".bad-" + stamp + L"-" + std::to_wstring(n);
    return MoveFileExW(path.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH) ? aside
                                                                            : std::wstring();
}

namespace {

// Anything but Read or Failed maps to Missing. The message is narrowed, and data is left for Read
// to move in.
KeptRead Kept(const FileRead& file)
{
    KeptRead read;
    read.outcome = file.outcome == FileRead::Read     ? KeptRead::Read
                   : file.outcome == FileRead::Failed ? KeptRead::Failed
                                                      : KeptRead::Missing;
    read.error = Narrow(file.error);
    return read;
}

// What is no file (a folder, a link, a device) is not read through: Failed.
bool RefusedForReading(const std::string& path, KeptRead& read)
{
    const std::wstring why = WhyNotKeptFile(Widen(path));
    if (why.empty())
        return false;
    read.outcome = KeptRead::Failed;
    read.error = "cannot read " + path + ": it " + Narrow(why);
    return true;
}

} // namespace

KeptRead CWinKeptBytes::Read(const std::string& path, size_t maxBytes)
{
    KeptRead read;
    // This check comes before opening, so a folder, link or device at path gives Failed with its
    // reason and is never opened.
    if (RefusedForReading(path, read))
        return read;
    FileRead file = ReadWholeFile(Widen(path), maxBytes);
    read = Kept(file);
    read.data = std::move(file.data);
    return read;
}

KeptRead CWinKeptBytes::ReadInPieces(const std::string& path,
                                     const std::function<void(std::string_view)>& take)
{
    KeptRead read;
    if (RefusedForReading(path, read))
        return read;
    return Kept(::ReadFileInPieces(Widen(path), take));
}

std::string CWinKeptBytes::WhyNotKept(const std::string& path)
{
    return Narrow(WhyNotKeptFile(Widen(path)));
}

// movedAside is not passed, so a note about something moved out of the way is not handed on. error
// is set only on failure.
bool CWinKeptBytes::Replace(const std::string& path, std::string_view data, std::string& error)
{
    std::wstring why;
    if (WriteFileDurably(Widen(path), data, &why))
        return true;
    error = Narrow(why);
    return false;
}

bool CWinKeptBytes::Append(const std::string& path, std::string_view data,
                           std::string_view headerIfNew, std::string& error)
{
    std::wstring why;
    if (AppendDurably(Widen(path), data, &why, headerIfNew))
        return true;
    error = Narrow(why);
    return false;
}

KeptMove CWinKeptBytes::Move(const std::string& from, const std::string& to, std::string& error)
{
    // Without MOVEFILE_REPLACE_EXISTING: an existing name is never replaced.
    if (MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), MOVEFILE_WRITE_THROUGH))
        return KeptMove::Moved;
    const DWORD code = GetLastError();
    // Both codes mean the target name exists. They are reported as Taken, so the caller can choose
    // another name; anything else is Failed with the system text.
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)
        return KeptMove::Taken;
    error = Narrow(ErrorText(code));
    return KeptMove::Failed;
}

std::string CWinKeptBytes::Stamp()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04u%02u%02u-%02u%02u%02u", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond);
    return stamp;
}

// A function-local static, built on the first call with thread-safe initialization, then the same
// object for every caller.
IKeptBytes& DiskFiles()
{
    static CWinKeptBytes files;
    return files;
}

KeptPaths DefaultKeptPaths()
{
    return {Narrow(SettingsFilePath()), Narrow(StateFilePath()), Narrow(HistoryFilePath()),
            Narrow(UsageFilePath()), Narrow(AppUsageFilePath())};
}
