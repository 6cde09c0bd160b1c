#pragma once

#include <QByteArray>
#include <QString>

#include <cstdio>

// What a command wrote to a temporary file, read back from its start.
inline QString FileText(std::FILE* file)
{
    std::fflush(file);
    std::rewind(file);
    QByteArray bytes;
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, static_cast<qsizetype>(n));
    return QString::fromUtf8(bytes);
}
