#include "AppUsage.h"

namespace {

AppAmount Grown(const AppAmount& now, const AppAmount& before)
{
    return {now.bytes - before.bytes, now.datagrams - before.datagrams};
}

bool Fell(const AppAmount& now, const AppAmount& before)
{
    return now.bytes < before.bytes || now.datagrams < before.datagrams;
}

} // namespace

std::vector<FlowSample> CFlowGrowth::Update(const std::vector<FlowSample>& sample)
{
    std::map<FlowId, FlowSample> now;
    std::vector<FlowSample> growth;
    for (const FlowSample& flow : sample) {
        now[flow.id] = flow;
        FlowSample grown = flow;
        if (const auto before = m_last.find(flow.id); before != m_last.end()) {
            const FlowSample& last = before->second;
            // Seen anew after it was dropped: all of it is new.
            if (!Fell(flow.in, last.in) && !Fell(flow.out, last.out)) {
                grown.in = Grown(flow.in, last.in);
                grown.out = Grown(flow.out, last.out);
            }
        }
        if (grown.in.datagrams != 0 || grown.out.datagrams != 0 || grown.in.bytes != 0 ||
            grown.out.bytes != 0)
            growth.push_back(grown);
    }
    // Flows no longer in the table are forgotten, so memory stays the table's.
    m_last = std::move(now);
    return growth;
}
