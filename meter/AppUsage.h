#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Traffic by application. A counter that keeps per-flow totals (the
// in-kernel flow table) is sampled at each update; the flows' growth since
// the last sample is put under the application that owns each flow. What no
// application can be named for stays with the rest, kOtherApplication, so
// the rows always add up to the total traffic.

// The row of everything not tied to an application of the user.
inline constexpr char kOtherApplication[] = "기타";

// Bytes on the wire and datagrams of one direction.
struct AppAmount
{
    uint64_t bytes = 0;
    uint64_t datagrams = 0;
    bool operator==(const AppAmount&) const = default;
};

// A flow's identity, opaque here (the counter's own key).
using FlowId = std::array<uint8_t, 40>;

// One flow's totals since the counter first saw it.
struct FlowSample
{
    FlowId id{};
    AppAmount in;
    AppAmount out;
};

struct AppTraffic
{
    AppAmount in;
    AppAmount out;
    bool operator==(const AppTraffic&) const = default;
};

// The growth of each flow since the previous sample. A flow whose totals
// fell was dropped and seen anew (a full table): its totals now are all
// growth, and what it had grown before it was dropped is missing here.
class CFlowGrowth
{
public:
    std::vector<FlowSample> Update(const std::vector<FlowSample>& sample);

private:
    std::map<FlowId, FlowSample> m_last;
};

// Per-application totals that add up to the traffic counted.
class CAppUsage
{
public:
    // One update: the traffic counted in all (both directions), and the part
    // of it each named application had (an empty name counts as unnamed).
    // Named traffic beyond the total is a fault of the caller's order of
    // reads; it is clamped so the rows never exceed the total.
    void Add(const AppTraffic& total, const std::map<std::string, AppTraffic>& named);
    // Every application's traffic, kOtherApplication included when nonzero.
    const std::map<std::string, AppTraffic>& Rows() const { return m_rows; }
    AppTraffic Total() const { return m_total; }
    void Clear();

private:
    std::map<std::string, AppTraffic> m_rows;
    AppTraffic m_total;
};
