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
// the rows always add up to the total traffic (CAppUsageRecorder,
// AppUsageHistory.h, splits what the meter counted).

// The row of everything not tied to an application of the user.
inline constexpr char kOtherApplication[] = "기타";
// The one row of a counter that sees no flows (the Windows interface
// counters): the whole computer, no application either.
inline constexpr char kThisComputer[] = "이 컴퓨터";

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
