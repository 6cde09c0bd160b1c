/*
 * Keeps a word of 16 random bytes, written as 32 lowercase hex characters, in a file named after
 * the given name with an .id ending in the user's cache folder. The constructor fixes the folder
 * and the path once. Read returns the word only from a private regular file that holds exactly
 * that form. Renew makes a new word, writes it to a temporary file and renames it into place. When
 * no path could be formed, both return nothing.
 */
#include "MarkerSecret.h"

#include "PrivatePath.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kSecretBytes = 16;

bool IsWord(const QByteArray& text)
{
    if (text.size() != 2 * kSecretBytes)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

} // namespace

MarkerSecret::MarkerSecret(const QString& name)
{
    QString folder = qEnvironmentVariable("XDG_CACHE_HOME");
    // An unset or relative XDG_CACHE_HOME falls back to .cache under HOME; without an absolute
    // home no path is kept.
    if (!QDir::isAbsolutePath(folder)) {
        const QString home = qEnvironmentVariable("HOME");
        folder = QDir::isAbsolutePath(home) ? home + "/.cache" : QString();
    }
    if (folder.isEmpty())
        return;
    m_folder = QFile::encodeName(folder);
    m_path = QFile::encodeName(folder + QLatin1Char('/') + name + ".id");
}

QByteArray MarkerSecret::Read() const
{
    if (m_path.isEmpty())
        return {};
    const int fd = ::open(m_path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return {};
    // Only a plain file that nobody else could have written or read.
    struct stat st
    {
    };
    // The buffer is one byte longer than a word, so a longer file reads 33 bytes and fails IsWord
    // instead of passing on its first 32.
    QByteArray text(2 * kSecretBytes + 1, '\0');
    ssize_t n = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && !WhyNotPrivate(st) &&
        !(st.st_mode & (S_IRGRP | S_IROTH)))
        n = ::read(fd, text.data(), text.size());
    ::close(fd);
    // A refused file leaves n at -1, which truncates the text to nothing.
    text.truncate(n < 0 ? 0 : int(n));
    return IsWord(text) ? text : QByteArray();
}

QByteArray MarkerSecret::Renew() const
{
    if (m_path.isEmpty())
        return {};
    // The cache folder may not exist yet; it is made private, and used only if it is.
    if (::mkdir(m_folder.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat st
    {
    };
    if (::stat(m_folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || WhyNotPrivate(st))
        return {};

    unsigned char random[kSecretBytes];
    if (::getrandom(random, sizeof random, 0) != ssize_t(sizeof random))
        return {};
    const QByteArray word =
        QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex();

    // Written aside and renamed into place, so a reader never sees half a word.
    const QByteArray temporary = m_path + '.' + QByteArray::number(::getpid());
    const int fd =
        ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return {};
    // A short write counts as a failure, and the temporary file is then removed.
    const bool written = ::write(fd, word.constData(), word.size()) == word.size();
    ::close(fd);
    if (!written || ::rename(temporary.constData(), m_path.constData()) != 0) {
        ::unlink(temporary.constData());
        return {};
    }
    return word;
}
