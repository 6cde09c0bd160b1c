#include "UsageCommand.h"

#include "DurableFile.h"
#include "KeptReport.h"
#include "LocalClock.h"
#include "ShowRequests.h"
#include "SingleInstance.h"

namespace {

void Say(std::FILE* err, const std::string& text)
{
    std::fprintf(err, "gavelstrand: %s\n", text.c_str());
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
    const CLocalClock clock;
    const UsageReport report =
        ReportKeptFiles(DiskFiles(), DefaultKeptPaths(), clock.LocalMs() / 1000,
                        [err](const std::string& text) { Say(err, text); });
    const std::string text = json ? UsageReportJson(report) : UsageReportTable(report);
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
        Say(err, "cannot write the report");
        return 1;
    }
    return 0;
}
