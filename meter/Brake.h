#pragma once

#include "AllowanceAlerts.h"

#include <cstdint>

struct MeterSettings;

// The brake: with at_budget=1 the measured interface's connection is cut
// when the period's fee first reaches the budget. It acts once a period:
// once it has acted (whether the cut worked or not) it does not act again
// until the period ends, and once the user has reconnected it stays lifted
// for the rest of the period. Both marks live in AlertsGiven, so they are
// kept across restarts and cleared wherever a period begins anew.

// Whether the brake acts now for this fee; marks it as acted when it does.
bool TakeBrake(const MeterSettings& settings, int32_t nFee, AlertsGiven& given);

// The user reconnected: no brake for the rest of the period.
void LiftBrake(AlertsGiven& given);
