#include "UsageCommand.h"

#include "AppUsageHistory.h"
#include "FileMeterStore.h"
#include "LocalClock.h"
#include "ShowRequests.h"
#include "SingleInstance.h"
#include "UsageReport.h"
#include "UsageStore.h"

namespace {

// A kept file as the report reads it: read as the meter reads it, never
// written, moved or replaced.
class ReadOnlyUsageFile : public IUsageStorage
{
public:
    explicit ReadOnlyUsageFile(IUsageStorage& file) : m_file(file) {}
    std::optional<std::string> ReadAll(std::string& error) override
    {
        return m_file.ReadAll(error);
    }
    UsageRead ReadInPieces(const std::function<void(std::string_view)>& take,
                           std::string& error) override
    {
        return m_file.ReadInPieces(take, error);
    }
    bool Append(std::string_view, std::string_view, std::string& error) override
    {
        error = "read only";
        return false;
    }
    bool Replace(std::string_view, std::string& error) override
    {
        error = "read only";
        return false;
    }
    std::string MoveAside() override { return {}; }
    std::string MoveToDated(std::string_view, std::string& error) override
    {
        error = "read only";
        return {};
    }

private:
    IUsageStorage& m_file;
};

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
    CSettingsStore settingsFile;
    settingsFile.LeaveRefusedInPlace();
    CStateStore stateFile;
    stateFile.LeaveRefusedInPlace();
    CFileMeterStore store(settingsFile, stateFile);
    MeterSettings settings;
    SayLoad(err, "settings", store.LoadSettings(settings));
    const CLocalClock clock;
    const LocalSeconds now = clock.LocalMs() / 1000;
    const DayNumber today = DayOfSeconds(now);
    MeterState state;
    state.nPeriodStart = today;
    state.nUnits = 0;
    SayLoad(err, "measurement", store.LoadState(settings.nUnitSize, state));

    CUsageStore usageFile;
    ReadOnlyUsageFile usageReader(usageFile);
    CUsageHistory usage(usageReader);
    for (const std::string& problem : usage.Load(today))
        Say(err, "usage: " + problem);
    CUsageStore appsFile(StateFolder(), QString::fromLatin1(kAppUsageFileName));
    ReadOnlyUsageFile appsReader(appsFile);
    CAppUsageHistory apps(appsReader);
    for (const std::string& problem : apps.Load(today))
        Say(err, problem);

    // A count whose period has ended since it was kept belongs to that
    // period: the present one has counted nothing yet.
    DayNumber periodStart = state.nPeriodStart;
    int64_t units = state.nUnits;
    const PeriodSpan span = CurrentPeriodSpan(periodStart, settings.nBillingDay, today);
    if (span.first != periodStart) {
        periodStart = span.first;
        units = 0;
    }
    const UsageReport report =
        MakeUsageReport(MakeUsageView(usage, settings, units, periodStart, now, {}), apps);
    const std::string text = json ? UsageReportJson(report) : UsageReportTable(report);
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
        Say(err, "cannot write the report");
        return 1;
    }
    return 0;
}
