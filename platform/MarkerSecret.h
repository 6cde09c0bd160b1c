#pragma once

#include <QByteArray>
#include <QString>

// A random word that only this user can read, kept in "<name>.id" in the
// user's cache folder ($XDG_CACHE_HOME, else ~/.cache) when that folder is
// this user's alone. It names a socket that a stranger cannot take before the
// program does.
class MarkerSecret
{
public:
    explicit MarkerSecret(const QString& name);

    // The word kept from before; empty when there is none (or it cannot be trusted).
    QByteArray Read() const;
    // A new word, kept for the next copies; empty when there is no private
    // folder to keep it in.
    QByteArray Renew() const;

    // The file, empty when the cache folder is not known.
    QByteArray path() const { return m_path; }

private:
    QByteArray m_folder;
    QByteArray m_path;
};
