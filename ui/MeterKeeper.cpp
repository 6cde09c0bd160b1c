/*
 * Keeps the meter record in step with its files across runs, driven by the meter window.
 * RestoreAtStart fills the record from the settings, state and usage stores. KeepChanges, Tick and
 * SaveNow then write only what differs from the last successful save, kept in m_savedSettings and
 * m_savedState. Two single-shot timers run alongside: one delays a count save, and one sleeps
 * toward the next billing boundary and then closes the period. SaveAndFreeze ends all writing, so
 * later changes to the record stay in memory only.
 */
#include "MeterKeeper.h"

#include "DurableFile.h"
#include "HistoryText.h"
#include "MessageBoxes.h"

#include <QDate>
#include <QStringList>

namespace {

CMeterKeeper::Clock& ClockOverride()
{
    // Empty until SetClock fills it; Now reads it on every call, so Today, LocalNow and the
    // billing wait all follow a replaced clock.
    static CMeterKeeper::Clock clock;
    return clock;
}

// Day numbers are counts of local calendar days from this date.
const QDate kDayZero(1970, 1, 1);

// The longest sleep before the billing day is looked at again, so a suspend
// or a change of the clock delays a period end by an hour at most.
constexpr int kMaxBillingWaitMs = 3600 * 1000;

// Reads as the message, a line "path: reason", and a further line naming where the unusable file
// was moved when the store moved it.
QString Problem(const QString& what, const QString& path, const StoreLoad& load)
{
    QString text = QStringLiteral("%1\n%2: %3").arg(what, path, load.reason);
    if (!load.movedTo.isEmpty())
        text += QStringLiteral("\n원래 파일은 %1(으)로 옮겼습니다.").arg(load.movedTo);
    return text;
}

} // namespace

void CMeterKeeper::SetClock(Clock clock)
{
    ClockOverride() = std::move(clock);
}

QDateTime CMeterKeeper::Now()
{
    return ClockOverride() ? ClockOverride()() : QDateTime::currentDateTime();
}

LocalSeconds CMeterKeeper::LocalNow()
{
    const QDateTime now = Now();
    // Whole local days times kSecondsPerDay, plus whole seconds since local midnight: day 2 at
    // 00:01:00 gives 2 × kSecondsPerDay + 60.
    return kDayZero.daysTo(now.date()) * kSecondsPerDay + now.time().msecsSinceStartOfDay() / 1000;
}

CMeterKeeper::CMeterKeeper(CMeterRecord& record) : m_record(record)
{
    m_countSaveTimer.setSingleShot(true);
    // A timed save goes through SaveState, which skips the write when nothing changed since the
    // timer was started.
    connect(&m_countSaveTimer, &QTimer::timeout, this, &CMeterKeeper::SaveState);
    m_billingTimer.setSingleShot(true);
    m_billingTimer.setTimerType(Qt::VeryCoarseTimer);
    // Each firing reschedules itself, so the check keeps repeating until ScheduleBillingCheck
    // finds no boundary or the keeper is frozen.
    connect(&m_billingTimer, &QTimer::timeout, this, [this] {
        CheckPeriodEnd();
        ScheduleBillingCheck();
    });
}

CMeterKeeper::~CMeterKeeper() = default;

DayNumber CMeterKeeper::Today() const
{
    return static_cast<DayNumber>(kDayZero.daysTo(Now().date()));
}

void CMeterKeeper::RestoreAtStart(QWidget* owner)
{
    QStringList problems;

    // The record's current settings are the starting point, so a refused or absent file leaves
    // those values in place.
    MeterSettings settings = m_record.Settings();
    const StoreLoad settingsLoad = m_settingsStore.Load(settings);
    if (settingsLoad.outcome == StoreLoad::Refused)
        problems << Problem(QStringLiteral("저장된 설정을 읽을 수 없어 기본 설정으로 시작합니다."),
                            m_settingsStore.Path(), settingsLoad);
    m_record.RestoreSettings(settings);
    // The saved copy is kept only for a good load; otherwise it stays empty, so SaveSettings below
    // writes the file fresh.
    if (settingsLoad.outcome == StoreLoad::Loaded)
        m_savedSettings = settings;

    MeterState state;
    // A state file that fills nothing starts the period today.
    state.nPeriodStart = Today();
    const StoreLoad stateLoad = m_stateStore.Load(m_record.m_nUnitSize, state);
    if (stateLoad.outcome == StoreLoad::Refused)
        problems << Problem(
            QStringLiteral("저장된 계측 상태를 읽을 수 없어 멈춘 상태에서 0부터 시작합니다."),
            m_stateStore.StatePath(), stateLoad);
    m_record.RestoreState(state);
    if (stateLoad.outcome == StoreLoad::Loaded)
        m_savedState = state;

    // Usage problems only go to stderr and add nothing to the box.
    for (const std::string& p : m_usage.Load())
        qWarning("gavelstrand: %s: %s", qPrintable(m_usageStore.Path()), p.c_str());

    if (!problems.isEmpty()) {
        for (const QString& p : problems)
            qWarning("gavelstrand: %s",
                     qPrintable(QString(p).replace(QLatin1Char('\n'), QLatin1Char(' '))));
        ShowAppMessage(problems.join(QStringLiteral("\n\n")), MessageIcon::Exclamation, owner);
    }

    // A period that ended while the program was not running closes now.
    CheckPeriodEnd();
    // These write only when the files differ from what was loaded, including after a period closed
    // above.
    SaveSettings();
    SaveState();
    ScheduleBillingCheck();
}

void CMeterKeeper::KeepChanges()
{
    if (m_bFrozen)
        return;
    // A changed billing day or a stopped measurement begins a new period today.
    const bool billingDayChanged =
        m_savedSettings && m_savedSettings->nBillingDay != m_record.m_nBillingDay;
    const bool stopped = m_savedState && m_savedState->nRunState != RUN_STOPPED &&
                         m_record.m_nRunState == RUN_STOPPED;
    if (billingDayChanged || stopped)
        m_record.m_nPeriodStart = Today();
    if (stopped)
        m_record.m_alerts = AlertsGiven{};
    SaveSettings();
    SaveState();
    SaveUsage();
    if (billingDayChanged)
        ScheduleBillingCheck();
}

void CMeterKeeper::Tick()
{
    for (const DueAlert& due : TakeDueAlerts(m_record))
        emit alert(QStringLiteral("Gavelstrand"), AlertText(due, m_record));
    const FeeProjection projection = Projection();
    std::string problem;
    // The projection alert fills problem on a failure, which is logged rather than shown.
    if (m_usage.TakeProjectionAlert(m_record.Settings(), projection, m_record.m_nPeriodStart,
                                    problem))
        emit alert(QStringLiteral("Gavelstrand"),
                   QStringLiteral("이대로 쓰면 이번 기간 요금이 예상 %1원으로 기본 요금 %2원을 "
                                  "넘습니다.")
                       .arg(projection.nFeeAtPeriodRate)
                       .arg(m_record.m_nBaseFee));
    if (!problem.empty())
        qWarning("gavelstrand: %s", problem.c_str());
    if (!m_bFrozen)
        if (const std::optional<std::string> problem = m_usage.Tick())
            qWarning("gavelstrand: %s", problem->c_str());
    // A timer already running means the current count will be saved when it fires.
    if (m_bFrozen || m_countSaveTimer.isActive())
        return;
    if (m_savedState && m_record.State() == *m_savedState)
        return; // nothing counted: no write, no timer
    const qint64 sinceLast =
        m_sinceStateSave.isValid() ? m_sinceStateSave.elapsed() : kCountSaveIntervalMs;
    // Example: a save 3000 ms ago starts the timer for 7000 ms; 10000 ms or more saves now.
    if (sinceLast >= kCountSaveIntervalMs)
        SaveState();
    else
        m_countSaveTimer.start(int(kCountSaveIntervalMs - sinceLast));
}

void CMeterKeeper::SaveNow()
{
    if (m_bFrozen)
        return;
    SaveSettings();
    SaveState();
    SaveUsage();
}

void CMeterKeeper::SaveAndFreeze()
{
    // The save must come before the flag, because every Save method returns early once frozen.
    SaveNow();
    m_bFrozen = true;
    m_countSaveTimer.stop();
    m_billingTimer.stop();
}

bool CMeterKeeper::CheckPeriodEnd()
{
    if (m_bFrozen)
        return false;
    const std::optional<ClosedPeriod> closed = CloseEndedPeriod(m_record, Today());
    if (!closed)
        return false;
    // The history line goes first: a crash in between repeats a line at the
    // next start rather than losing one.
    QString error;
    // A failed append is only logged; the closed period is still reset in the saved state.
    if (!m_stateStore.AppendHistory(*closed, &error))
        qWarning("gavelstrand: the closed period was not recorded: %s", qPrintable(error));
    SaveState();
    emit periodClosed();
    return true;
}

void CMeterKeeper::SaveSettings()
{
    const MeterSettings settings = m_record.Settings();
    // Equal to the last save means no write. A failed write leaves m_savedSettings as it was, so
    // the next call tries again.
    if (m_bFrozen || (m_savedSettings && *m_savedSettings == settings))
        return;
    QString error;
    if (m_settingsStore.Save(settings, &error))
        m_savedSettings = settings;
    else
        qWarning("gavelstrand: the settings were not saved: %s", qPrintable(error));
}

void CMeterKeeper::SaveState()
{
    // Stopped first, so an explicit save cancels a pending timed one.
    m_countSaveTimer.stop();
    const MeterState state = m_record.State();
    if (m_bFrozen || (m_savedState && *m_savedState == state))
        return;
    QString error;
    if (m_stateStore.Save(state, &error)) {
        m_savedState = state;
        // Restarted only on success; Tick measures the 10-second spacing from here.
        m_sinceStateSave.start();
    } else {
        qWarning("gavelstrand: the measurement was not saved: %s", qPrintable(error));
    }
}

void CMeterKeeper::SaveUsage()
{
    if (m_bFrozen)
        return;
    if (const std::optional<std::string> problem = m_usage.Save())
        qWarning("gavelstrand: %s", problem->c_str());
}

FeeProjection CMeterKeeper::Projection() const
{
    return m_usage.Projection(m_record.Settings(), m_record.m_nUnits, m_record.m_nPeriodStart);
}

std::vector<ClosedPeriod> CMeterKeeper::ClosedPeriods() const
{
    QString error;
    const std::optional<QByteArray> text =
        ReadWholeFile(m_stateStore.HistoryPath(), CUsageStore::kMaxBytes, &error);
    if (!error.isEmpty())
        qWarning("gavelstrand: %s", qPrintable(error));
    if (!text)
        return {};
    return ParseHistoryText(std::string_view(text->constData(), size_t(text->size())));
}

void CMeterKeeper::ScheduleBillingCheck()
{
    const std::optional<DayNumber> boundary =
        NextBoundary(m_record.m_nPeriodStart, m_record.m_nBillingDay);
    // Without a next boundary the timer stays off until a billing-day change reschedules it.
    if (!boundary || m_bFrozen) {
        m_billingTimer.stop();
        return;
    }
    const QDateTime midnight(kDayZero.addDays(*boundary), QTime(0, 0));
    const qint64 waitMs = Now().msecsTo(midnight);
    // Clamped to between 1 second and 1 hour. A boundary 5 hours away wakes after 1 hour, finds
    // nothing to close and sleeps again. A boundary already passed gives a negative wait, which
    // becomes 1 second.
    m_billingTimer.start(int(qBound(qint64(1000), waitMs, qint64(kMaxBillingWaitMs))));
}

QString CMeterKeeper::AlertText(const DueAlert& due, const CMeterRecord& record)
{
    switch (due.kind) {
    case AllowanceAlert::NearlyUsed:
        return QStringLiteral("기본 패킷의 %1%를 썼습니다: %2 / %3 패킷.")
            .arg(kNearlyUsedPercent)
            .arg(record.m_nUnits)
            .arg(record.m_nBaseUnits);
    case AllowanceAlert::UsedUp:
        return QStringLiteral("기본 패킷 %1개를 모두 썼습니다. 이제부터 추가 패킷 요금이 붙습니다.")
            .arg(record.m_nBaseUnits);
    case AllowanceAlert::FeeMultiple:
        return QStringLiteral("요금이 기본 패킷 요금의 %1배를 넘었습니다: %2원.")
            .arg(due.nMultiple)
            .arg(due.nFee);
    }
    // A kind outside the switch gives an empty text.
    return {};
}
