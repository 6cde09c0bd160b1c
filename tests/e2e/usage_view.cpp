// Reads the files the program keeps (settings, measurement, usage record,
// history) from the XDG folders, builds the usage window the program would
// show at <now>, and prints what its charts and words hold, with the tray tip
// by the same rule; writes the window's CSV export to <csv>. With "show" it
// then shows that window on the platform it runs on, says its window id and
// runs until the window is closed: on the program's display the window is
// the image the program's own window must match pixel for pixel.
//
//   gavel_e2e_usage_view "YYYY-MM-DD HH:MM:SS" <csv> [show]
//
// Output lines: "down <bytes per day ...>", "up <bytes per day ...>" (the
// bars hold MB: bytes / 2^20, which a double holds exactly),
// "summary <text on one line>", "tip <text on one line>", "app <name> <bytes
// down> <bytes up>" for each of the period's applications, and with "show"
// "window <X window id>" once the window is on the screen.

#include "AppUsageHistory.h"
#include "BillingPeriod.h"
#include "DurableFile.h"
#include "KeptUsageFile.h"
#include "QtTranslations.h"
#include "TrayTip.h"
#include "UsageDlg.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QDateTime>
#include <QStackedBarSeries>
#include <QTest>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    LoadQtKoreanTranslations(app);
    const bool show = argc == 4 && qstrcmp(argv[3], "show") == 0;
    if (argc != 3 && !show) {
        std::fprintf(stderr, "usage: %s \"YYYY-MM-DD HH:MM:SS\" <csv> [show]\n", argv[0]);
        return 2;
    }
    const QDateTime when =
        QDateTime::fromString(QString::fromUtf8(argv[1]), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!when.isValid()) {
        std::fprintf(stderr, "bad time %s\n", argv[1]);
        return 2;
    }
    const LocalSeconds now = QDate(1970, 1, 1).daysTo(when.date()) * kSecondsPerDay +
                             when.time().msecsSinceStartOfDay() / 1000;

    MeterSettings settings;
    MeterState state;
    CKeptFiles store(DiskFiles(), DefaultKeptPaths());
    store.LeaveRefusedInPlace();
    if (store.LoadSettings(settings).outcome != StoreLoad::Loaded ||
        store.LoadState(settings.nUnitSize, state).outcome != StoreLoad::Loaded) {
        std::fprintf(stderr, "the settings or the state could not be read\n");
        return 1;
    }
    CKeptUsageFile usageStore(DiskFiles(), store.Paths().usage);
    CUsageHistory history(usageStore);
    for (const std::string& problem : history.Load(DayNumber(now / kSecondsPerDay)))
        std::fprintf(stderr, "usage: %s\n", problem.c_str());
    std::string historyError;
    // As the program shows them: the history's periods, then those waiting.
    const std::vector<ClosedPeriod> closed =
        ShownClosedPeriods(store.ReadHistory(historyError), state.pendingHistory);

    UsageView view =
        MakeUsageView(history, settings, state.nUnits, state.nPeriodStart, now, closed);
    // The usage by application as the program keeps it.
    CKeptUsageFile appsStore(DiskFiles(), store.Paths().apps);
    CAppUsageHistory apps(appsStore);
    for (const std::string& problem : apps.Load(view.today))
        std::fprintf(stderr, "apps: %s\n", problem.c_str());
    view.periodApps = apps.ByApp(view.period.first, view.period.end);
    view.todayApps = apps.ByApp(view.today, view.today + 1);
    // On the heap: the window deletes itself when it is closed.
    auto* window = new CUsageDlg(view);
    const CUsageDlg& dlg = *window;
    auto* bars = qobject_cast<QStackedBarSeries*>(dlg.PeriodChart()->series().value(0));
    for (int set = 0; set < 2; ++set) {
        std::printf(set == 0 ? "down" : "up");
        for (int day = 0; day < bars->barSets()[set]->count(); ++day)
            std::printf(" %.0f", bars->barSets()[set]->at(day) * 1048576.0);
        std::printf("\n");
    }
    const auto oneLine = [](QString text) {
        return text.replace(QLatin1Char('\n'), QLatin1Char(' ')).toUtf8();
    };
    std::printf("summary %s\n", oneLine(dlg.SummaryText()).constData());
    // The "지난 기간" chart: one line per bar, its label and its fee.
    if (auto* closedBars = qobject_cast<QBarSeries*>(dlg.ClosedChart()->series().value(0))) {
        auto* axis =
            qobject_cast<QBarCategoryAxis*>(dlg.ClosedChart()->axes(Qt::Horizontal).value(0));
        for (int i = 0; axis && i < closedBars->barSets()[0]->count(); ++i)
            std::printf("closed %s %.0f\n", oneLine(axis->categories().value(i)).constData(),
                        closedBars->barSets()[0]->at(i));
    }
    for (const auto& [name, counts] : view.periodApps)
        std::printf("app %s %llu %llu\n", name.c_str(),
                    static_cast<unsigned long long>(counts.nDownBytes),
                    static_cast<unsigned long long>(counts.nUpBytes));
    std::printf("tip %s\n",
                oneLine(QString::fromStdString(TrayTipText(
                            view.nFee, view.projection.nFeeAtPeriodRate, state.nLastPeriodFee)))
                    .constData());
    QString exportError;
    if (!dlg.ExportCsv(QString::fromLocal8Bit(argv[2]), &exportError)) {
        std::fprintf(stderr, "%s\n", qPrintable(exportError));
        delete window;
        return 1;
    }
    if (!show) {
        delete window;
        return 0;
    }
    // Shown as the program shows it; the last window closed ends the loop.
    window->show();
    if (!QTest::qWaitForWindowExposed(window)) {
        std::fprintf(stderr, "the window was not exposed\n");
        return 1;
    }
    std::printf("window %llu\n", static_cast<unsigned long long>(window->winId()));
    std::fflush(stdout);
    return QApplication::exec();
}
