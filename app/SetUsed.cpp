/*
 * Carries a --set-used count to whichever side owns the measurement. RunSetUsed asks a running
 * copy over the single-instance channel with the line from SetUsedRequest; that copy checks the
 * line with AnswerSetUsed and applies it through its own callback. When no copy runs, this process
 * takes the marker, and ApplyToKeptFiles builds a model without a window over the kept files,
 * restores the measurement and usage, applies the count and saves.
 */
#include "SetUsed.h"

#include "DurableFile.h"
#include "KeptUsageFile.h"
#include "LocalClock.h"
#include "MeterModel.h"
#include "StartupServices.h"

#include <string_view>

namespace {

// The trailing space is part of the prefix: for 1234 the request line is "set-used 1234".
const QByteArray kCommand = "set-used ";
const QByteArray kDone = "ok";
const QByteArray kRefused = "refused ";

// The model without a window: nothing to wake, alerts to stderr.
class NoTimer : public IMeterTimer
{
public:
    void Start(int64_t) override {}
    void Stop() override {}
};

class StderrListener : public IMeterListener
{
public:
    explicit StderrListener(std::FILE* err) : m_err(err) {}
    void Alert(const std::string&, const std::string& text) override
    {
        std::fprintf(m_err, "gavelstrand: %s\n", text.c_str());
    }
    // Only reports: without a running meter there is no connection for the brake to act on.
    void ApplyBrake(int32_t nFee) override
    {
        std::fprintf(m_err,
                     "gavelstrand: the fee (%d won) reached the budget, but no meter is "
                     "running: no connection was cut\n",
                     int(nFee));
    }

private:
    std::FILE* m_err;
};

int ApplyToKeptFiles(int64_t bytes, std::FILE* out, std::FILE* err)
{
    CKeptFiles store(DiskFiles(), DefaultKeptPaths());
    CKeptUsageFile usage(DiskFiles(), store.Paths().usage);
    CLocalClock clock;
    NoTimer timer;
    StderrListener listener(err);
    CMeterModel model(store, clock, timer);
    model.SetListener(&listener);
    model.KeepUsage(usage);
    // Problems found while restoring are reported but do not stop the command; the count is still
    // applied to whatever could be loaded.
    for (const std::string& problem : model.RestoreAtStart())
        std::fprintf(err, "gavelstrand: %s\n", problem.c_str());
    for (const std::string& problem : model.LoadUsage())
        std::fprintf(err, "gavelstrand: %s\n", problem.c_str());
    // An empty string means the model took the count; any text is its reason for refusing, and
    // nothing is saved then.
    const std::string refused = model.SetUsedBytes(bytes);
    if (!refused.empty()) {
        std::fprintf(err, "gavelstrand: %s\n", refused.c_str());
        return 1;
    }
    model.SaveNow();
    std::fprintf(out, "gavelstrand: the kept count is now %lld bytes (fee %d won)\n",
                 static_cast<long long>(bytes), int(model.Fee()));
    return 0;
}

} // namespace

QByteArray SetUsedRequest(int64_t bytes)
{
    return kCommand + QByteArray::number(static_cast<qlonglong>(bytes));
}

std::optional<QByteArray> AnswerSetUsed(const QByteArray& line,
                                        const std::function<std::string(int64_t)>& apply)
{
    // Returning nullopt rather than a refusal lets the caller tell a foreign request from a
    // malformed set-used one.
    if (!line.startsWith(kCommand))
        return std::nullopt;
    const QByteArray digits = line.mid(kCommand.size());
    bool ok = false;
    const qlonglong bytes = digits.toLongLong(&ok);
    // Only what SetUsedRequest writes: plain digits.
    if (!ok || digits.isEmpty() || digits.front() < '0' || digits.front() > '9' ||
        QByteArray::number(bytes) != digits)
        return kRefused + "'" + digits.left(32) + "' is not a byte count";
    const std::string refused = apply(bytes);
    if (refused.empty())
        return kDone;
    return kRefused + QByteArray::fromStdString(refused);
}

int RunSetUsed(int64_t bytes, IStartupServices& services, std::FILE* out, std::FILE* err)
{
    if (services.InstanceExists()) {
        const QByteArray answer = services.AskRunningCopy(SetUsedRequest(bytes));
        if (answer == kDone) {
            std::fprintf(out, "gavelstrand: the running meter's count is now %lld bytes\n",
                         static_cast<long long>(bytes));
            return 0;
        }
        // The text after the prefix is the running copy's reason, passed on to err.
        if (answer.startsWith(kRefused)) {
            std::fprintf(err, "gavelstrand: %s\n", answer.mid(kRefused.size()).constData());
            return 1;
        }
        // Any other answer, an empty one included, is treated as no answer.
        std::fprintf(err, "gavelstrand: the running meter did not answer; its count is "
                          "unchanged\n");
        return 1;
    }
    // Nobody runs: this copy holds the marker while it changes the files.
    if (!services.CreateInstanceMarker()) {
        std::fprintf(err, "gavelstrand: cannot tell whether a meter is running (no "
                          "single-instance marker); the kept count is left unchanged\n");
        return 1;
    }
    return ApplyToKeptFiles(bytes, out, err);
}
