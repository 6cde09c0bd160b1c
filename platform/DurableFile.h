#pragma once

#include "KeptBytes.h"
#include "KeptFiles.h"

#include <QString>

// The kept files' bytes on Linux (IKeptBytes), in POSIX calls, so every step
// that reaches the disk is explicit: a file replaced durably (a fresh
// temporary file flushed and renamed into place, the folder flushed), an
// append flushed to disk, a rename that never replaces.
//
// A kept file is only ever a regular file of this user's, 0600, in a folder
// of the user's alone (0700): none is opened through a symbolic link, none
// waits on a FIFO or a device; anything else is no kept file (WhyNotKept)
// and the keeping layer moves it aside.
class CDurableFiles : public IKeptBytes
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

// The folders where the program keeps its files: the XDG config and state
// locations (their defaults under the home folder when unset or not absolute),
// each with a "gavelstrand" folder.
QString ConfigFolder();
QString StateFolder();
// settings.ini in the config folder; the state, history.tsv, usage.tsv and
// apps.tsv in the state folder.
KeptPaths DefaultKeptPaths();

// Creates folder and its parents if missing and makes it this user's alone (0700).
bool MakePrivateFolder(const QString& folder, QString* error = nullptr);
