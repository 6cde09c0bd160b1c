#pragma once

#include "BillingPeriod.h"

#include <cstdint>
#include <string>

struct MeterSettings;

// What a front end learns from the meter model. The model calls these on its
// own thread, after its values have changed; it never calls its front end in
// any other way. Every method has an empty default.
class IMeterListener
{
public:
    virtual ~IMeterListener() = default;

    // Hand the model every byte the capture has counted so far, through
    // OnDatagram. Called before the run state or the settings change, so
    // those bytes are charged (or not) under the state they were counted in.
    virtual void CollectTraffic() {}

    // The run state changed (start, pause, stop): redraw at once.
    virtual void RunStateChanged(int32_t /*nRunState*/) {}
    // The shown fee or the count changed (a tick, a stop, a closed period).
    virtual void FeeChanged(int32_t /*nFee*/) {}
    // The settings changed; before holds the previous ones.
    virtual void SettingsChanged(const MeterSettings& /*before*/) {}
    // The update timer is to tick with this period, or stop (0).
    virtual void UpdateTimerChanged(int /*periodMs*/) {}

    // An allowance alert for the user (title and text, UTF-8).
    virtual void Alert(const std::string& /*title*/, const std::string& /*text*/) {}
    // The period's fee first reached the budget (once per period); with
    // settings.bAtBudget the front end applies the brake.
    virtual void BudgetReached(int32_t /*nFee*/) {}
    // A billing period closed; the count started again from 0.
    virtual void PeriodClosed(const ClosedPeriod& /*period*/) {}

    // Something could not be written: said once when a run of failures
    // begins (text names what and why), and once when writing works again.
    virtual void SaveFailed(const std::string& /*text*/) {}
    virtual void SaveRecovered(const std::string& /*text*/) {}
};
