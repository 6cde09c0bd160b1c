/*
 * Decides whether the budget brake acts for a fee, and keeps its acted and lifted marks in
 * AlertsGiven.
 */
#include "Brake.h"

#include "MeterSettings.h"

bool TakeBrake(const MeterSettings& settings, int32_t nFee, AlertsGiven& given)
{
    if (settings.bAtBudget != 1 || settings.nBudget <= 0 || nFee < settings.nBudget)
        return false;
    if (given.bBrakeApplied || given.bBrakeLifted)
        return false;
    given.bBrakeApplied = true;
    return true;
}

void LiftBrake(AlertsGiven& given)
{
    given.bBrakeLifted = true;
}
