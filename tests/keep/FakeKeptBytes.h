/*
 * Keeps the kept files in a map keyed by path, with sets that make chosen paths fail, so the
 * keeping code's failure handling can be tested without a disk. Read is built on ReadInPieces,
 * which hands data over in 7-byte pieces to test that callers put the pieces back together.
 * Replace and Append count their calls so tests can prove that nothing was written. Strangers
 * refuse reads and writes but can still be moved, and they keep their mark when moved.
 */
#pragma once

#include "KeptBytes.h"

#include <map>
#include <set>
#include <string>

// Kept files in memory: each path holds a file's bytes, or something that is
// no file ("is a FIFO", ...), or nothing. Writes can be made to fail by path.
class FakeKeptBytes : public IKeptBytes
{
public:
    // A non-empty stranger marks an entry that is not a file; its data is then never read or
    // written.
    struct Entry
    {
        std::string data;
        std::string stranger; // why it is no kept file; empty for a file
    };
    std::map<std::string, Entry> entries;
    std::set<std::string> failWrites;  // Replace and Append fail here
    std::set<std::string> tornAppends; // Append puts its bytes in, then fails
    std::set<std::string> unmovable;   // Move fails from here
    std::set<std::string> unreadable;  // Read fails here
    // Returned by Stamp; tests change it to get a different suffix for files moved aside.
    std::string stamp = "20261214-100000";

    void Put(const std::string& path, std::string data) { entries[path] = {std::move(data), {}}; }
    void PutStranger(const std::string& path, std::string why)
    {
        entries[path] = {"precious\n", std::move(why)};
    }
    bool Has(const std::string& path) const { return entries.count(path) != 0; }
    // The file's bytes, or "<none>" / "<stranger>".
    std::string At(const std::string& path) const
    {
        const auto it = entries.find(path);
        if (it == entries.end())
            return "<none>";
        return it->second.stranger.empty() ? it->second.data : "<stranger>";
    }

    KeptRead Read(const std::string& path, size_t maxBytes) override
    {
        // Calls ReadInPieces with a sink that does nothing, which reuses its checks for missing,
        // stranger and unreadable paths, then applies the size limit to the whole data. For
        // example, 307200 bytes against a limit of 262144 gives Failed.
        KeptRead r = ReadInPieces(path, [](std::string_view) {});
        if (r.outcome == KeptRead::Read && entries[path].data.size() > maxBytes) {
            r.outcome = KeptRead::Failed;
            r.error = path + " is larger than " + std::to_string(maxBytes) + " bytes";
        } else if (r.outcome == KeptRead::Read) {
            r.data = entries[path].data;
        }
        return r;
    }
    KeptRead ReadInPieces(const std::string& path,
                          const std::function<void(std::string_view)>& take) override
    {
        KeptRead r;
        const auto it = entries.find(path);
        // A missing path returns a default-constructed result with no error set.
        if (it == entries.end())
            return r;
        if (!it->second.stranger.empty() || unreadable.count(path)) {
            r.outcome = KeptRead::Failed;
            r.error = "cannot read " + path + ": it " +
                      (it->second.stranger.empty() ? "is unreadable" : it->second.stranger);
            return r;
        }
        r.outcome = KeptRead::Read;
        const std::string& data = it->second.data;
        // Pieces of at most seven bytes: 16 bytes arrive as 7, 7 and 2.
        for (size_t at = 0; at < data.size(); at += 7)
            take(std::string_view(data).substr(at, 7));
        return r;
    }
    std::string WhyNotKept(const std::string& path) override
    {
        const auto it = entries.find(path);
        return it == entries.end() ? std::string() : it->second.stranger;
    }
    bool Replace(const std::string& path, std::string_view data, std::string& error) override
    {
        ++replaces;
        // Fails when the target or its ".tmp" sibling is a stranger, or the path is set to fail;
        // the error text is the same for every cause.
        if (failWrites.count(path) || !WhyNotKept(path).empty() ||
            !WhyNotKept(path + ".tmp").empty()) {
            error = "cannot write " + path + ": No space left on device";
            return false;
        }
        Put(path, std::string(data));
        return true;
    }
    bool Append(const std::string& path, std::string_view data, std::string_view headerIfNew,
                std::string& error) override
    {
        ++appends;
        // A path that is in failWrites alone fails before writing. One that is also in tornAppends
        // takes the bytes and then fails, so the caller cannot know the outcome.
        if (!WhyNotKept(path).empty() || (failWrites.count(path) && !tornAppends.count(path))) {
            error = "cannot write " + path + ": No space left on device";
            return false;
        }
        Entry& e = entries[path];
        // The header is written only into an empty entry, which includes one just created by
        // operator[].
        if (e.data.empty())
            e.data = std::string(headerIfNew);
        e.data += data;
        if (tornAppends.count(path)) {
            error = "cannot write " + path + ": Input/output error";
            return false;
        }
        return true;
    }
    KeptMove Move(const std::string& from, const std::string& to, std::string& error) override
    {
        // An occupied target is refused before anything else, with Taken, so the caller can try
        // another name; a missing source counts as a permission failure.
        if (entries.count(to))
            return KeptMove::Taken;
        if (unmovable.count(from) || !entries.count(from)) {
            error = "Permission denied";
            return KeptMove::Failed;
        }
        // Copies the whole entry before erasing it, so a moved stranger keeps its mark and At
        // shows "<stranger>" at the new path.
        entries[to] = entries[from];
        entries.erase(from);
        return KeptMove::Moved;
    }
    std::string Stamp() override { return stamp; }

    // Count every call, failed ones included, so tests can assert that no write was attempted.
    int replaces = 0;
    int appends = 0;
};
