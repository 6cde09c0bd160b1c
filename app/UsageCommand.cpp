#include "UsageCommand.h"

#include "AppUsageHistory.h"
#include "DurableFile.h"
#include "KeptUsageFile.h"
#include "LocalClock.h"
#include "ShowRequests.h"
#include "SingleInstance.h"
#include "UsageReport.h"

namespace {

void Say(std::FILE* err, const std::string& text)
{
    std::fprintf(err, "gavelstrand: %s\n", text.c_str());
}

void SayLoad(std::FILE* err, const char* what, const StoreLoad& load)
{
    if (load.outcome == StoreLoad::Refused)
        Say(err, std::string("the ") + what + " could not be used (" + load.reason +
                     "); the report uses the defaults");
    else if (load.outcome == StoreLoad::Newer)
        Say(err,
            std::string("the ") + what + " is a newer version's; the report uses the defaults");
}

} // namespace

int RunUsageCommand(bool json, std::FILE* out, std::FILE* err)
{
    {
        // A running copy writes what it holds first. Nobody running: the
        // marker is let go at once.
        SingleInstanceMarker marker;
        if (marker.TryAcquire(QStringLiteral("Gavelstrand")) ==
                SingleInstanceMarker::State::HeldElsewhere &&
            !marker.AskHolderToSave(ShowRequestListener::kAnswerTimeoutMs))
            Say(err, "the running copy did not answer; its latest figures may be missing");
    }

    // The report only looks: a refused file is left for the meter to say.
    CKeptFiles store(DiskFiles(), DefaultKeptPaths());
    store.LeaveRefusedInPlace();
    MeterSettings settings;
    SayLoad(err, "settings", store.LoadSettings(settings));
    const CLocalClock clock;
    const LocalSeconds now = clock.LocalMs() / 1000;
    const DayNumber today = DayOfSeconds(now);
    MeterState state;
    state.nPeriodStart = today;
    state.nUnits = 0;
    SayLoad(err, "measurement", store.LoadState(settings.nUnitSize, state));

    CKeptUsageFile usageFile(DiskFiles(), store.Paths().usage);
    usageFile.LeaveRefusedInPlace();
    CUsageHistory usage(usageFile);
    for (const std::string& problem : usage.Load(today))
        Say(err, "usage: " + problem);
    CKeptUsageFile appsFile(DiskFiles(), store.Paths().apps);
    appsFile.LeaveRefusedInPlace();
    CAppUsageHistory apps(appsFile);
    for (const std::string& problem : apps.Load(today))
        Say(err, problem);

    const UsageReport report = KeptUsageReport(usage, apps, settings, state, now);
    const std::string text = json ? UsageReportJson(report) : UsageReportTable(report);
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
        Say(err, "cannot write the report");
        return 1;
    }
    return 0;
}
