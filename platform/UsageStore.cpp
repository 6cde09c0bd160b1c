#include "UsageStore.h"

#include "DurableFile.h"

namespace {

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
    const std::optional<QByteArray> data = ReadWholeFile(Path(), kMaxBytes, &why);
    error = why.toStdString();
    if (!data)
        return std::nullopt;
    return data->toStdString();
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
    return ::MoveAside(Path()).toStdString();
}
