/*
 * Gives the usage interface one file in one folder by calling the durable file helpers. Each call
 * converts text between std::string_view and QByteArray. Except in MoveAside, each method copies
 * the helper's QString error text into the caller's std::string.
 */
#include "UsageStore.h"

#include "DurableFile.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace {

// The view's explicit size is used, so the text need not end in a zero byte.
QByteArray Bytes(std::string_view text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

} // namespace

CUsageStore::CUsageStore(QString folder, QString fileName)
    : m_folder(std::move(folder)), m_fileName(std::move(fileName))
{
}

QString CUsageStore::Path() const
{
    return m_folder + QLatin1Char('/') + m_fileName;
}

std::optional<std::string> CUsageStore::ReadAll(std::string& error)
{
    QString why;
    // A file larger than kMaxBytes is not read, and nullopt is returned.
    const std::optional<QByteArray> data = ReadWholeFile(Path(), kMaxBytes, &why);
    error = why.toStdString();
    if (!data)
        return std::nullopt;
    return data->toStdString();
}

UsageRead CUsageStore::ReadInPieces(const std::function<void(std::string_view)>& take,
                                    std::string& error)
{
    QString why;
    const PieceRead read = ReadFileInPieces(
        Path(), [&take](const char* data, size_t size) { take(std::string_view(data, size)); },
        &why);
    error = why.toStdString();
    // Failed, and any value not listed, end up as UsageRead::Failed.
    switch (read) {
    case PieceRead::Read:
        return UsageRead::Read;
    case PieceRead::Missing:
        return UsageRead::Missing;
    case PieceRead::Failed:
        break;
    }
    return UsageRead::Failed;
}

std::string CUsageStore::MoveToDated(std::string_view day, std::string& error)
{
    const QByteArray from = QFile::encodeName(Path());
    const QString stem =
        m_folder + QStringLiteral("/usage-") + QString::fromUtf8(day.data(), qsizetype(day.size()));
    // Tries usage-<day>.tsv first, then usage-<day>-2.tsv through usage-<day>-99.tsv.
    for (int n = 1; n < 100; ++n) {
        const QString to =
            stem + (n > 1 ? QStringLiteral("-%1").arg(n) : QString()) + QStringLiteral(".tsv");
        // Never over a file that is there: an earlier dated file stays.
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                        RENAME_NOREPLACE) == 0)
            return to.toStdString();
        // EEXIST only means this name is taken, so the next one is tried. Any other error stops
        // the search.
        if (errno != EEXIST) {
            error = "cannot move " + Path().toStdString() + ": " + std::strerror(errno);
            return {};
        }
    }
    error = "cannot move " + Path().toStdString() + ": every dated name is taken";
    return {};
}

bool CUsageStore::Append(std::string_view text, std::string_view headerIfNew, std::string& error)
{
    QString why;
    const bool ok = AppendDurably(Path(), Bytes(text), &why, Bytes(headerIfNew));
    error = why.toStdString();
    return ok;
}

bool CUsageStore::Replace(std::string_view text, std::string& error)
{
    QString why;
    const bool ok = WriteFileDurably(Path(), Bytes(text), &why);
    error = why.toStdString();
    return ok;
}

std::string CUsageStore::MoveAside()
{
    // Calls the global MoveAside helper, not this member.
    return ::MoveAside(Path()).toStdString();
}
