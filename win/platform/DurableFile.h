#pragma once

#include "KeptBytes.h"
#include "KeptFiles.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Files that survive a crash or a power cut in a known state, on Windows. The
// bytes are written as they are (binary: "\n" stays "\n"), so a file is the
// same on every system.

// The kept files' bytes on Windows (IKeptBytes), through the functions below:
// the keeping rules above it are the shared keeping layer's (keep/).
class CWinKeptBytes : public IKeptBytes
{
public:
    KeptRead Read(const std::string& path, size_t maxBytes) override;
    KeptRead ReadInPieces(const std::string& path,
                          const std::function<void(std::string_view)>& take) override;
    std::string WhyNotKept(const std::string& path) override;
    bool Replace(const std::string& path, std::string_view data, std::string& error) override;
    bool Append(const std::string& path, std::string_view data, std::string_view headerIfNew,
                std::string& error) override;
    KeptMove Move(const std::string& from, const std::string& to, std::string& error) override;
    std::string Stamp() override;
};

// The one byte port of the program's own files.
IKeptBytes& DiskFiles();
// The program's files (KnownFolders.h), as the keeping layer names them.
KeptPaths DefaultKeptPaths();

// Both writers below move anything but a plain file at path (a folder, a
// link, a device) aside first and write a fresh file; movedAside then says
// what was there and where it went, for the log.

// Replaces path with data: a temporary file beside it, created fresh, is
// written and flushed to disk and then moved over path with write-through, so
// path holds either the old or the new content whatever happens. Creates
// missing folders.
bool WriteFileDurably(const std::wstring& path, std::string_view data,
                      std::wstring* error = nullptr, std::wstring* movedAside = nullptr);

// Appends data (whole lines) to path and flushes it to disk. A file found
// empty (or made anew) gets headerIfNew first.
bool AppendDurably(const std::wstring& path, std::string_view data, std::wstring* error = nullptr,
                   std::string_view headerIfNew = {}, std::wstring* movedAside = nullptr);

struct FileRead
{
    enum Outcome
    {
        Missing,
        Read,
        Failed, // could not be read, or larger than allowed
    };
    Outcome outcome = Missing;
    std::string data;
    std::wstring error;
};

// The whole file, if it is there and at most maxBytes long.
FileRead ReadWholeFile(const std::wstring& path, size_t maxBytes);

// The file handed to take in pieces of at most 64 KiB, in order, whatever
// its size; the result's data stays empty.
FileRead ReadFileInPieces(const std::wstring& path,
                          const std::function<void(std::string_view)>& take);

// Moves a file that could not be used to "<path>.bad-<yyyyMMdd-hhmmss>" (with
// "-<n>" when that exists) and returns the new name, or empty when the move
// failed. Never deletes anything.
std::wstring MoveAside(const std::wstring& path);

// Why what stands at path is no file the program may keep there ("is a
// folder", "is a link", "is a device"), or nothing when it is a plain file
// or nothing is there.
std::wstring WhyNotKeptFile(const std::wstring& path);

// Leaves at path either nothing or a plain file: anything else is moved aside
// (movedTo says where, with why). False with error when it cannot be.
bool ClearKeptPath(const std::wstring& path, std::wstring* movedTo, std::wstring* error = nullptr);

// Creates folder and every missing folder above it.
bool MakeFolders(const std::wstring& folder);

// The folder part of a path (up to the last backslash or slash).
std::wstring FolderOf(const std::wstring& path);
