#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The program's log on Windows: one line per message box and per change of
// the capture, with the local time, in gavelstrand.log beside the state, and
// the same line to the debugger (OutputDebugString). The file stays small:
// past maxBytes it is moved to "gavelstrand.log.1" (replacing the older one)
// and a new file begins, so at most twice maxBytes are kept.
class CEventLog
{
public:
    static constexpr uint64_t kDefaultMaxBytes = 256 * 1024;

    explicit CEventLog(std::wstring path, uint64_t maxBytes = kDefaultMaxBytes);

    // Writes one line (UTF-8, without its line end). A log that cannot be
    // written is no reason to stop: the debugger still gets the line.
    void Write(std::string_view line) const;

    const std::wstring& Path() const { return m_path; }

private:
    std::wstring m_path;
    uint64_t m_maxBytes;
};
