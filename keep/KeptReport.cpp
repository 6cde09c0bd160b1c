/*
 * Builds the usage report from the kept files without changing them: the store and both usage
 * files are told to leave refused files in place, and every problem goes to say. Settings load
 * first because LoadState needs their unit size. The state is seeded with today's period start and
 * zero units before it is loaded.
 */
#include "KeptReport.h"

#include "AppUsageHistory.h"
#include "KeptUsageFile.h"
#include "MeterSettings.h"
#include "MeterState.h"
#include "UsageHistory.h"

namespace {

// Missing and Loaded say nothing; only Refused, with its reason, and Newer are reported.
void SayLoad(const std::function<void(const std::string&)>& say, const char* what,
             const StoreLoad& load)
{
    if (load.outcome == StoreLoad::Refused)
        say(std::string("the ") + what + " could not be used (" + load.reason +
            "); the report uses the defaults");
    else if (load.outcome == StoreLoad::Newer)
        say(std::string("the ") + what + " is a newer version's; the report uses the defaults");
}

} // namespace

UsageReport ReportKeptFiles(IKeptBytes& bytes, const KeptPaths& paths, LocalSeconds now,
                            const std::function<void(const std::string&)>& say)
{
    CKeptFiles store(bytes, paths);
    store.LeaveRefusedInPlace();
    MeterSettings settings;
    SayLoad(say, "settings", store.LoadSettings(settings));
    const DayNumber today = DayOfSeconds(now);
    MeterState state;
    state.nPeriodStart = today;
    state.nUnits = 0;
    SayLoad(say, "measurement", store.LoadState(settings.nUnitSize, state));

    CKeptUsageFile usageFile(bytes, paths.usage);
    usageFile.LeaveRefusedInPlace();
    CUsageHistory usage(usageFile);
    // Only hour-usage problems get the "usage: " prefix; application problems are said as
    // returned.
    for (const std::string& problem : usage.Load(today))
        say("usage: " + problem);
    CKeptUsageFile appsFile(bytes, paths.apps);
    appsFile.LeaveRefusedInPlace();
    CAppUsageHistory apps(appsFile);
    for (const std::string& problem : apps.Load(today))
        say(problem);

    return KeptUsageReport(usage, apps, settings, state, now);
}
