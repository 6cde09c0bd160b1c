#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

// The pauses between attempts to write a file that could not be written:
// the first failure starts a run of failures, each further one doubles the
// pause up to a limit, and a success ends the run.
class SaveRetry
{
public:
    static constexpr int64_t kFirstPauseMs = 5000;
    static constexpr int64_t kLongestPauseMs = 30000;

    // Whether a periodic save may try now (always outside a run of failures).
    bool Due(int64_t nowMs) const { return !m_retryAt || nowMs >= *m_retryAt; }
    // When the next retry is due, if failing.
    std::optional<int64_t> RetryAt() const { return m_retryAt; }
    bool Failing() const { return m_retryAt.has_value(); }

    // A write failed; true when this begins a run of failures.
    bool Failed(int64_t nowMs)
    {
        const bool first = !m_retryAt;
        m_pauseMs = first ? kFirstPauseMs : std::min(m_pauseMs * 2, kLongestPauseMs);
        m_retryAt = nowMs + m_pauseMs;
        return first;
    }
    // A write worked; true when this ends a run of failures.
    bool Succeeded()
    {
        const bool recovered = m_retryAt.has_value();
        m_retryAt.reset();
        return recovered;
    }

private:
    std::optional<int64_t> m_retryAt;
    int64_t m_pauseMs = 0;
};
