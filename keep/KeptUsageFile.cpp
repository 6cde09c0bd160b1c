/*
 * Gives the usage histories one file reached through IKeptBytes, keeping the same rules as the
 * other kept files. Before a read or write, anything at the path that is no file of the user's is
 * moved aside. A read reports that move through its error and fails, so the record starts afresh.
 * A write reports it through the notice and goes on. In read-only mode, reads go straight to the
 * byte layer, and each write or move fails with "read only" or does nothing.
 */
#include "KeptUsageFile.h"

namespace {

constexpr char kReadOnly[] = "read only";

// Failed, and any value outside the three cases, maps to Failed.
UsageRead AsUsageRead(KeptRead::Outcome outcome)
{
    switch (outcome) {
    case KeptRead::Read:
        return UsageRead::Read;
    case KeptRead::Missing:
        return UsageRead::Missing;
    case KeptRead::Failed:
        break;
    }
    return UsageRead::Failed;
}

} // namespace

CKeptUsageFile::CKeptUsageFile(IKeptBytes& bytes, std::string path, KeptNotice notice)
    : m_bytes(&bytes), m_path(std::move(path)), m_notice(std::move(notice))
{
}

// False means the read must not go on; error then names where the thing went, or that it could not
// be moved. True always leaves error empty.
bool CKeptUsageFile::ClearForReading(std::string& error)
{
    error.clear();
    // A reader that only looks leaves it: the read fails on it and says why.
    if (m_bReadOnly)
        return true;
    const std::string why = m_bytes->WhyNotKept(m_path);
    if (why.empty())
        return true;
    // Nothing to read there, and no write could go through it: out of the way
    // now, and said, so the record starts afresh.
    const std::string aside = ::MoveAside(*m_bytes, m_path);
    error = aside.empty() ? m_path + " " + why + " and cannot be moved aside"
                          : m_path + " " + why + "; moved it to " + aside;
    return false;
}

std::optional<std::string> CKeptUsageFile::ReadAll(std::string& error)
{
    if (!ClearForReading(error))
        return std::nullopt;
    KeptRead read = m_bytes->Read(m_path, kMaxBytes);
    // The read's error is empty for Missing and Read, so error is set only on Failed.
    error = read.error;
    if (read.outcome != KeptRead::Read)
        return std::nullopt;
    return std::move(read.data);
}

UsageRead CKeptUsageFile::ReadInPieces(const std::function<void(std::string_view)>& take,
                                       std::string& error)
{
    if (!ClearForReading(error))
        return UsageRead::Failed;
    const KeptRead read = m_bytes->ReadInPieces(m_path, take);
    error = read.error;
    return AsUsageRead(read.outcome);
}

// Unlike the read path, a cleared place here is said through the notice and the append still
// proceeds.
bool CKeptUsageFile::Append(std::string_view text, std::string_view headerIfNew, std::string& error)
{
    if (m_bReadOnly) {
        error = kReadOnly;
        return false;
    }
    return ClearKeptPlace(*m_bytes, m_path, "usage", m_notice, error) &&
           m_bytes->Append(m_path, text, headerIfNew, error);
}

bool CKeptUsageFile::Replace(std::string_view text, std::string& error)
{
    if (m_bReadOnly) {
        error = kReadOnly;
        return false;
    }
    return ReplaceKeptFile(*m_bytes, m_path, text, "usage", m_notice, error);
}

// Empty in read-only mode, and when the move fails.
std::string CKeptUsageFile::MoveAside()
{
    return m_bReadOnly ? std::string() : ::MoveAside(*m_bytes, m_path);
}

std::string CKeptUsageFile::MoveToDated(std::string_view day, std::string& error)
{
    if (m_bReadOnly) {
        error = kReadOnly;
        return {};
    }
    // Keeps the folder part up to the last '/' or '\'; for "d/usage.tsv" and day D, the first
    // target is "d/usage-D.tsv". A path with no separator gives "usage-D.tsv" with no folder.
    const size_t slash = m_path.find_last_of("/\\");
    const std::string stem =
        m_path.substr(0, slash == std::string::npos ? 0 : slash + 1) + "usage-" + std::string(day);
    // The first name has no number and later ones are "-2" to "-99"; a Failed move stops at once
    // rather than trying further names.
    for (int n = 1; n < 100; ++n) {
        std::string to = stem;
        if (n > 1)
            to.append("-").append(std::to_string(n));
        to.append(".tsv");
        std::string why;
        switch (m_bytes->Move(m_path, to, why)) {
        case KeptMove::Moved:
            return to;
        case KeptMove::Taken:
            continue; // never over a file that is there: an earlier dated file stays
        case KeptMove::Failed:
            error = "cannot move " + m_path + ": " + why;
            return {};
        }
    }
    error = "cannot move " + m_path + ": every dated name is taken";
    return {};
}
