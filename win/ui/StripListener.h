#pragma once

#include "MeterSettings.h"
#include "UsageChart.h"
#include "UsageView.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// What the strip window tells the program above it (start-up, capture,
// keeping). The window commands the meter model itself; the program follows.
class IStripListener
{
public:
    virtual ~IStripListener() = default;
    // A command, a double click or closing the strip changed the model (which
    // keeps itself).
    virtual void OnModelChanged() {}
    // The settings were confirmed; before holds those in force until then.
    virtual void OnSettingsChanged(const MeterSettings& before) { (void)before; }
    // Each tick of the update timer, after the fee was computed.
    virtual void OnTick() {}
    // The session ends: save everything now.
    virtual void OnSaveNow() {}
    // The exit command, before the measurement is stopped: save everything and
    // keep the files as they are (the stop ends only this run).
    virtual void OnExit() {}
    // Hands the model what the capture counted so far (before a state change).
    virtual void CollectTraffic() {}
    // For the protocols dialog: the interfaces present now, and what the
    // capture in use says about the IP version choice (empty: nothing).
    virtual std::vector<std::string> InterfaceNames() { return {}; }
    virtual std::string ProtocolNote() { return {}; }
    // An extra line for the tray tip (the capture method), empty for none.
    virtual std::string TipNote() { return {}; }
    // A note for the About box (why the capture counts as it does), empty for none.
    virtual std::string AboutNote() { return {}; }
    // The usage window's view now, everything counted so far in it; nothing
    // when the program keeps no usage record.
    virtual std::optional<UsageView> CurrentUsage() { return std::nullopt; }
    // Today's traffic by application, for the tray tip's top application.
    virtual std::map<std::string, UsageCounts> TodayApps() { return {}; }
    // The usage by application over that view's period.
    virtual AppUsageView CurrentApps(const UsageView& view)
    {
        (void)view;
        return {};
    }
};
