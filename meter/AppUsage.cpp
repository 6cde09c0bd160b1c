#include "AppUsage.h"

#include <algorithm>

namespace {

AppAmount Grown(const AppAmount& now, const AppAmount& before)
{
    return {now.bytes - before.bytes, now.datagrams - before.datagrams};
}

void AddTo(AppAmount& to, const AppAmount& amount)
{
    to.bytes += amount.bytes;
    to.datagrams += amount.datagrams;
}

// What is left of `amount` within `limit`, taken from limit.
AppAmount Within(const AppAmount& amount, AppAmount& limit)
{
    const AppAmount taken{std::min(amount.bytes, limit.bytes),
                          std::min(amount.datagrams, limit.datagrams)};
    limit.bytes -= taken.bytes;
    limit.datagrams -= taken.datagrams;
    return taken;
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

void CAppUsage::Add(const AppTraffic& total, const std::map<std::string, AppTraffic>& named)
{
    AppTraffic left = total;
    for (const auto& [name, traffic] : named) {
        if (name.empty() || name == kOtherApplication)
            continue;
        AppTraffic& row = m_rows[name];
        AddTo(row.in, Within(traffic.in, left.in));
        AddTo(row.out, Within(traffic.out, left.out));
    }
    if (left.in.bytes != 0 || left.in.datagrams != 0 || left.out.bytes != 0 ||
        left.out.datagrams != 0) {
        AppTraffic& other = m_rows[kOtherApplication];
        AddTo(other.in, left.in);
        AddTo(other.out, left.out);
    }
    AddTo(m_total.in, total.in);
    AddTo(m_total.out, total.out);
}

void CAppUsage::Clear()
{
    m_rows.clear();
    m_total = {};
}
