#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// What came of reading a kept file's bytes.
struct KeptRead
{
    enum Outcome
    {
        Missing, // nothing there
        Read,
        Failed, // could not be read, is no kept file, or is larger than allowed
    };
    Outcome outcome = Missing;
    std::string data;  // Read (whole-file reads only): the file's bytes
    std::string error; // Failed: why, naming the file
};

// How a move of a kept file went.
enum class KeptMove
{
    Moved,
    Taken, // the new name is there already: nothing moved
    Failed,
};

// The bytes of the kept files on one system: what reaches the disk and how,
// and what the system says is no file of the user's. Every rule about what
// is written when, and what a file's content means, is the keeping layer's
// (CKeptFiles, CKeptUsageFile); each system implements only this
// (platform/DurableFile for POSIX, win/platform/DurableFile for Win32).
// Paths are UTF-8 (on Linux the path's bytes as they are); the files' bytes
// are written as they are, "\n" staying "\n", so they are the same on every
// system.
class IKeptBytes
{
public:
    virtual ~IKeptBytes() = default;

    // The whole file when it is at most maxBytes long. Anything that is no
    // kept file (WhyNotKept) is never opened, followed or waited on: Failed.
    virtual KeptRead Read(const std::string& path, size_t maxBytes) = 0;
    // The file handed to take in pieces of at most 64 KiB, in order, whatever
    // its size; the result's data stays empty. The same checks as Read.
    virtual KeptRead ReadInPieces(const std::string& path,
                                  const std::function<void(std::string_view)>& take) = 0;
    // Why what stands at path may not be read or written as a kept file ("is
    // a symbolic link", "is a folder", ...), or empty when it is a file the
    // user may keep there, or nothing is there.
    virtual std::string WhyNotKept(const std::string& path) = 0;
    // Replaces path with data: a fresh temporary file beside it is written
    // and flushed to disk, then renamed over path (and the rename made
    // durable), so path holds either the old or the new bytes whatever
    // happens. Creates missing folders. The file is the user's alone where
    // the system has such a thing.
    virtual bool Replace(const std::string& path, std::string_view data, std::string& error) = 0;
    // Appends data and flushes it to disk, creating the file (and its
    // folders) when missing. A file found empty gets headerIfNew first.
    virtual bool Append(const std::string& path, std::string_view data,
                        std::string_view headerIfNew, std::string& error) = 0;
    // Renames from to to, never over anything at to. A link moves itself,
    // its target untouched.
    virtual KeptMove Move(const std::string& from, const std::string& to, std::string& error) = 0;
    // The local date and time as "yyyyMMdd-hhmmss", for names of moved files.
    virtual std::string Stamp() = 0;
};
