#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Files that survive a crash or a power cut in a known state. POSIX calls,
// so every step that reaches the disk is explicit.

// Replaces path with data: a temporary file beside it is written and flushed
// to disk, renamed over path, and the folder is flushed, so path holds either
// the old or the new content whatever happens. Creates missing folders (0700).
bool WriteFileDurably(const QString& path, const QByteArray& data, QString* error = nullptr);

// Appends data (whole lines) to path and flushes it to disk.
bool AppendDurably(const QString& path, const QByteArray& data, QString* error = nullptr);

// The whole file, or nothing when it does not exist. A file that cannot be
// read or is larger than maxBytes gives nothing with error set.
std::optional<QByteArray> ReadWholeFile(const QString& path, qint64 maxBytes, QString* error);

// Moves a file that could not be used to "<path>.bad-<date-time>" and returns
// that name (empty when the move failed). Never deletes anything.
QString MoveAside(const QString& path);
