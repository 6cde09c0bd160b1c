#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>

// Files that survive a crash or a power cut in a known state. POSIX calls,
// so every step that reaches the disk is explicit.
//
// A kept file is only ever a regular file of this user's: none is opened
// through a symbolic link, none waits on a FIFO or a device. Whatever else
// sits where one is written (a link, a FIFO, a folder, another user's file)
// is moved aside with a line on stderr and a fresh file takes its place.

// Replaces path with data: a fresh temporary file beside it is written and
// flushed to disk, renamed over path, and the folder is flushed, so path holds
// either the old or the new content whatever happens. Creates missing folders
// (0700); the file is 0600.
bool WriteFileDurably(const QString& path, const QByteArray& data, QString* error = nullptr);

// Appends data (whole lines) to path, a file of 0600, and flushes it to disk.
// A file found empty (or made anew, as when something else stood in its
// place) gets headerIfNew first.
bool AppendDurably(const QString& path, const QByteArray& data, QString* error = nullptr,
                   const QByteArray& headerIfNew = {});

// The whole file, or nothing when it does not exist. Anything that is not a
// regular file of this user's, cannot be read or is larger than maxBytes gives
// nothing with error set.
std::optional<QByteArray> ReadWholeFile(const QString& path, qint64 maxBytes, QString* error);

// The same checks, the file handed to take in pieces of at most 64 KiB, in
// order, whatever its size. Missing: no file (take never called); Failed:
// error says why (take may have had some pieces).
enum class PieceRead
{
    Read,
    Missing,
    Failed,
};
PieceRead ReadFileInPieces(const QString& path,
                           const std::function<void(const char* data, size_t size)>& take,
                           QString* error);

// Creates folder and its parents if missing and makes it this user's alone (0700).
bool MakePrivateFolder(const QString& folder, QString* error = nullptr);

// Leaves at path either nothing or a regular file of this user's: anything
// else is moved aside, with a line on stderr. False with error when it cannot be.
bool ClearKeptPath(const QString& path, QString* error = nullptr);

// Moves a file that could not be used to "<path>.bad-<date-time>" and returns
// that name (empty when the move failed). Never deletes anything, never
// follows a symbolic link: a link is moved itself.
QString MoveAside(const QString& path);
