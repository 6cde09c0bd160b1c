/*
 * Tests CUsageDlg, the usage window drawn from a UsageView: charts for the period's days, today's
 * hours and closed periods, a summary text, tables per application, and CSV exports. Each test
 * builds a Fixture whose CUsageHistory loads a fixed usage file from memory. MakeUsageView then
 * combines that history with a tariff, a unit count, the period start, a fixed now and two closed
 * periods. The tests read the charts' series by index (stacked bars, then the fee line, then the
 * base fee line), their axes and table cells, and compare exported files byte for byte. SetView is
 * checked both for redrawing exactly as a new window would and for keeping the series when nothing
 * drawn would change.
 */
#include "UsageDlg.h"

#include "MessageBoxes.h"
#include "QtTranslations.h"
#include "UsageWords.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineSeries>
#include <QPointer>
#include <QPushButton>
#include <QStackedBarSeries>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>

namespace {

constexpr double kMb = 1024.0 * 1024.0;

// The usage file as the program writes it.
class FixtureStorage : public IUsageStorage
{
public:
    // ReadAll always hands back the fixed text and every write reports success without storing
    // anything, so loading sees the same file whatever the dialog does.
    explicit FixtureStorage(std::string text) : m_text(std::move(text)) {}
    std::optional<std::string> ReadAll(std::string&) override { return m_text; }
    bool Append(std::string_view, std::string_view, std::string&) override { return true; }
    bool Replace(std::string_view, std::string&) override { return true; }
    std::string MoveAside() override { return {}; }

private:
    std::string m_text;
};

// The fixture's today is the third day of the period, and kNow is 15:00 on it: today's day number
// times the seconds in a day, plus 15 hours. That puts now 2 days 15 hours after the period's
// start.
const DayNumber kToday = DayFromDate(2026, 12, 3);
const LocalSeconds kNow = LocalSeconds(kToday) * kSecondsPerDay + 15 * 3600;

// December 1 to 3 of a period that began on the 1st; 2 MB down, 1 MB up on
// the 1st; nothing on the 2nd; 4 MB down at 09 and 1 MB up at 14 on the 3rd.
const char* const kFixture = "gavelstrand-usage 1\n"
                             "2026-11-30 23\t999\t999\t1\t1\t999\n"
                             "2026-12-01 10\t2097152\t1048576\t1500\t700\t2097152\n"
                             "2026-12-03 09\t4194304\t0\t3000\t0\t4194304\n"
                             "2026-12-03 14\t0\t1048576\t0\t800\t0\n";

// Billing day 1 makes the period run from the first day of the month; only the fee mode and the
// charged direction vary between tests.
MeterSettings Tariff(int nFeeMode, int nDirection)
{
    MeterSettings s;
    s.nFeeMode = nFeeMode;
    s.nDirection = nDirection;
    s.nBillingDay = 1;
    return s;
}

struct Fixture
{
    // The fixture's rows give an hour's start and then received bytes, sent bytes, received and
    // sent datagrams, and charged bytes, as the hourly export's header names them. The first row
    // lies in the hour before the period begins.
    FixtureStorage storage{kFixture};
    CUsageHistory history{storage};
    // The history is loaded once, before any view is made from it.
    Fixture() { history.Load(kToday); }
    UsageView View(const MeterSettings& tariff, int64_t nUnits) const
    {
        // Closed periods are given newest first; the closed chart shows their last figures, 24000
        // and then 14000, in that order.
        return MakeUsageView(
            history, tariff, nUnits, DayFromDate(2026, 12, 1), kNow,
            {{DayFromDate(2026, 11, 1), DayFromDate(2026, 11, 30), 30000, 30000LL * 4096, 24000},
             {DayFromDate(2026, 10, 1), DayFromDate(2026, 10, 31), 100, 409600, 14000}});
    }
};

template <class T> T* SeriesOf(QChart* chart, int index)
{
    // value() gives null for an index out of range and qobject_cast gives null for a wrong type,
    // so one QVERIFY catches both.
    return qobject_cast<T*>(chart->series().value(index));
}

QList<qreal> Values(QBarSet* set)
{
    QList<qreal> values;
    for (int i = 0; i < set->count(); ++i)
        values << set->at(i);
    return values;
}

} // namespace

class TestUsageDlg : public QObject
{
    Q_OBJECT

private slots:
    void periodBarsPerDay();
    void chosenDirectionStandsOut();
    void feeLineEndsAtTheFeeAgainstTheBaseFee();
    void todayByTheHour();
    void closedPeriods();
    void summaryInWords();
    void carrierFigureIsHandedOnOrRefused();
    void exportsTheHourlyTable();
    void newViewDrawsAsANewWindow();
    void sameDrawingIsNotDrawnAgain();
    void deletedWhenClosed();
    void appsByBytesAndByWon();
    void appsExportAsCsv();
    void noClosedPeriodSaysSo();
    void manualCountHasNoInventedPeriod();
    void wonAxisLabelsCarryTheUnit();
    void fileDialogInKorean();
};

void TestUsageDlg::periodBarsPerDay()
{
    Fixture f;
    CUsageDlg dlg(f.View(Tariff(FEE_PER_UNIT, DIR_ALL), 1536));
    // Series 0 of the period chart is the stacked bars, one set for download and one for upload.
    auto* bars = SeriesOf<QStackedBarSeries>(dlg.PeriodChart(), 0);
    QVERIFY(bars);
    QCOMPARE(bars->count(), 2);
    // The whole period shows: the days after today are empty.
    QCOMPARE(Values(bars->barSets()[0]), (QList<qreal>{2.0, 0.0, 4.0}) + QList<qreal>(28, 0.0));
    QCOMPARE(Values(bars->barSets()[1]), (QList<qreal>{1.0, 0.0, 1.0}) + QList<qreal>(28, 0.0));
    auto* days = qobject_cast<QBarCategoryAxis*>(dlg.PeriodChart()->axes(Qt::Horizontal).value(0));
    QVERIFY(days);
    QCOMPARE(days->count(), 31);
    QCOMPARE(days->categories().first(), QStringLiteral("1"));
    QCOMPARE(days->categories().last(), QStringLiteral("31"));
}

void TestUsageDlg::chosenDirectionStandsOut()
{
    Fixture f;
    for (int direction : {DIR_ALL, DIR_DOWNLOAD, DIR_UPLOAD}) {
        CUsageDlg dlg(f.View(Tariff(FEE_PER_UNIT, direction), 0));
        const QList<QBarSet*> sets = SeriesOf<QStackedBarSeries>(dlg.PeriodChart(), 0)->barSets();
        // A pale set is one drawn in grey, with a saturation of zero.
        const bool downPale = sets[0]->color().saturation() == 0;
        const bool upPale = sets[1]->color().saturation() == 0;
        // With every direction charged neither set is grey; otherwise only the uncharged direction
        // is grey.
        QCOMPARE(downPale, direction == DIR_UPLOAD);
        QCOMPARE(upPale, direction == DIR_DOWNLOAD);
    }
}

void TestUsageDlg::feeLineEndsAtTheFeeAgainstTheBaseFee()
{
    Fixture f;
    // 1536 units counted: 512 on the 1st (2 MB charged), 1024 on the 3rd.
    CUsageDlg perUnit(f.View(Tariff(FEE_PER_UNIT, DIR_DOWNLOAD), 1536));
    // Series 1 is the running fee line.
    auto* fee = SeriesOf<QLineSeries>(perUnit.PeriodChart(), 1);
    QVERIFY(fee);
    const QList<QPointF> points = fee->points();
    // x is the day index from 0, and y is the fee so far. The 1536 units are shared by charged
    // bytes: 2 of the period's 6 charged MiB fall on day 1, giving 1536 × 2/6 = 512. Day 2 adds
    // nothing, and day 3 brings the total to 1536.
    QCOMPARE(points, (QList<QPointF>{{0, 512}, {1, 512}, {2, 1536}}));
    QCOMPARE(perUnit.PeriodChart()->series().size(), 2); // no base line per unit

    CUsageDlg package(f.View(Tariff(FEE_BASE_PACKAGE, DIR_DOWNLOAD), 20500));
    // Under the package, 20500 units end the line at 14500: the 14000 base fee plus the 500 units
    // past the 20000 it covers (see summaryInWords).
    QCOMPARE(SeriesOf<QLineSeries>(package.PeriodChart(), 1)->points().last().y(), 14500.0);
    auto* base = SeriesOf<QLineSeries>(package.PeriodChart(), 2);
    QVERIFY(base);
    // The base fee is a flat line across day indexes 0 to 30, the period's whole length.
    QCOMPARE(base->points(), (QList<QPointF>{{0, 14000}, {30, 14000}}));
}

void TestUsageDlg::todayByTheHour()
{
    Fixture f;
    CUsageDlg dlg(f.View(Tariff(FEE_PER_UNIT, DIR_ALL), 0));
    auto* bars = SeriesOf<QStackedBarSeries>(dlg.TodayChart(), 0);
    // Today's chart has one bar per hour of the day.
    QCOMPARE(bars->barSets()[0]->count(), 24);
    QCOMPARE(bars->barSets()[0]->at(9), 4.0);
    QCOMPARE(bars->barSets()[1]->at(14), 1.0);
    double rest = 0;
    // Every hour except the two known ones is summed and must be zero, so no data was placed in a
    // wrong hour.
    for (int h = 0; h < 24; ++h)
        rest +=
            (h == 9 ? 0 : bars->barSets()[0]->at(h)) + (h == 14 ? 0 : bars->barSets()[1]->at(h));
    QCOMPARE(rest, 0.0);
}

void TestUsageDlg::closedPeriods()
{
    Fixture f;
    CUsageDlg dlg(f.View(Tariff(FEE_PER_UNIT, DIR_ALL), 0));
    auto* bars = SeriesOf<QBarSeries>(dlg.ClosedChart(), 0);
    QVERIFY(bars);
    // The closed periods' fees appear in the order the view lists them.
    QCOMPARE(Values(bars->barSets()[0]), (QList<qreal>{24000, 14000}));
}

void TestUsageDlg::summaryInWords()
{
    Fixture f;
    const MeterSettings tariff = Tariff(FEE_BASE_PACKAGE, DIR_ALL);
    const UsageView view = f.View(tariff, 6000);
    // The projection is computed on its own from the same inputs, so the summary's figures can be
    // checked without repeating the rule here.
    const FeeProjection p = ProjectNow(f.history, tariff, 6000, DayFromDate(2026, 12, 1), kNow);
    CUsageDlg dlg(view);
    const QString text = dlg.SummaryText();
    // 29 days remain: the period's 31 days, minus the two before today.
    QVERIFY2(text.contains(QStringLiteral("이번 기간 2026-12-01 ~ 2026-12-31, 남은 날 29일.")),
             qPrintable(text));
    // 6000 units in 2 days 15 hours: 70857 by the period's end.
    QCOMPARE(p.nFeeAtPeriodRate, 14000 + 70857 - 20000);
    // The 70857 units projected over 744 hours from 6000 in 63 hours exceed the package's 20000,
    // so the projected fee is the base fee plus the excess. The English locale gives the same
    // comma grouping as the summary.
    QVERIFY2(text.contains(QStringLiteral("지금까지 14,000원. 이대로 쓰면 기간 끝에 예상 %1원")
                               .arg(QLocale(QLocale::English).toString(p.nFeeAtPeriodRate))),
             qPrintable(text));
    // The record begins on November 30 at 23:00: 2 days and 16 hours, not 7.
    QVERIFY2(text.contains(
                 QStringLiteral("기록이 2일 16시간뿐이라 (7일이 안 됨) 그동안처럼 쓰면 예상 %1원")
                     .arg(QLocale(QLocale::English).toString(p.nFeeAtRecentRate))),
             qPrintable(text));
    // The record is shorter than a week, so the seven-day phrasing must not appear.
    QVERIFY(!text.contains(QStringLiteral("최근 7일처럼")));
    UsageView week = view;
    // Setting nRecentSeconds to a full week switches to the seven-day phrasing; the static Summary
    // works from the view alone.
    week.nRecentSeconds = 7 * kSecondsPerDay;
    QVERIFY(CUsageDlg::Summary(week).contains(
        QStringLiteral("최근 7일처럼 쓰면 예상 %1원")
            .arg(QLocale(QLocale::English).toString(p.nFeeAtRecentRate))));
    // 14000 units left over 29 days.
    QVERIFY(text.contains(
        QStringLiteral("기본 패킷이 14,000개 남았습니다: 남은 날 하루에 482 패킷(약 1.9 MiB)")));

    // In the check above, 14000 units over 29 days is 482.7, shown as 482, and 482 packets of 4096
    // bytes come to about 1.9 MiB. At 20000 units the package is used up, and the summary says so
    // instead.
    CUsageDlg spent(f.View(tariff, 20000));
    QVERIFY(spent.SummaryText().contains(QStringLiteral("기본 패킷을 모두 썼습니다.")));
    CUsageDlg perUnit(f.View(Tariff(FEE_PER_UNIT, DIR_ALL), 0));
    // Per unit, the summary has no package sentence, and with no budget set it has no budget
    // sentence either.
    QVERIFY(!perUnit.SummaryText().contains(QStringLiteral("기본 패킷")));
    QVERIFY(!perUnit.SummaryText().contains(QStringLiteral("예산")));

    // Under a budget, under either tariff: today's allowance.
    for (const int mode : {FEE_PER_UNIT, FEE_BASE_PACKAGE}) {
        MeterSettings budgeted = Tariff(mode, DIR_ALL);
        budgeted.nBudget = 31000;
        UsageView withBudget = f.View(budgeted, 0);
        // budgetToday is set straight on the view, so the summary shows the view's figure rather
        // than one derived from the 31000 budget.
        withBudget.budgetToday = 950;
        CUsageDlg dlg(withBudget);
        QVERIFY2(dlg.SummaryText().contains(
                     QStringLiteral("예산 31,000원: 오늘 950원까지 쓰면 예산 안에 듭니다.")),
                 qPrintable(dlg.SummaryText()));
    }
}

void TestUsageDlg::exportsTheHourlyTable()
{
    Fixture f;
    // 1536 won so far, charged 2 MiB on the 1st and 4 MiB on the 3rd.
    CUsageDlg dlg(f.View(Tariff(FEE_PER_UNIT, DIR_ALL), 1536));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("usage.csv"));
    QString error;
    // ExportCsv returns false and fills the error text when it cannot write.
    QVERIFY2(dlg.ExportCsv(path, &error), qPrintable(error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray csv = file.readAll();
    // The file starts with the UTF-8 byte-order mark.
    QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
    const QList<QByteArray> lines = csv.mid(3).split('\n');
    QCOMPARE(lines.size(), 6); // header, four hours, and the end of the last line
    QCOMPARE(QString::fromUtf8(lines[0]),
             QStringLiteral("시작,길이(시간),받은 바이트,보낸 바이트,받은 데이터그램,"
                            "보낸 데이터그램,요금 바이트,요금(원)"));
    // November's hour is all of November's charged bytes: its whole fee.
    QCOMPARE(lines[1], QByteArray("2026-11-30 23:00,1,999,999,1,1,999,24000"));
    // Each hour's fee is its share of charged bytes: 2 of 6 MiB gives 512 of the 1536 won, and 4
    // of 6 gives 1024. An hour with no charged bytes costs 0.
    QCOMPARE(lines[2], QByteArray("2026-12-01 10:00,1,2097152,1048576,1500,700,2097152,512"));
    QCOMPARE(lines[3], QByteArray("2026-12-03 09:00,1,4194304,0,3000,0,4194304,1024"));
    QCOMPARE(lines[4], QByteArray("2026-12-03 14:00,1,0,1048576,0,800,0,0"));

    // A directory that does not exist makes the write fail, and the error names the path.
    QVERIFY(!dlg.ExportCsv(dir.filePath(QStringLiteral("missing/usage.csv")), &error));
    QVERIFY(error.contains(QStringLiteral("missing/usage.csv")));
}

// A window given a new view while open holds and draws exactly what a
// window opened on that view would.
void TestUsageDlg::newViewDrawsAsANewWindow()
{
    Fixture f;
    const UsageView later = f.View(Tariff(FEE_BASE_PACKAGE, DIR_UPLOAD), 21000);
    CUsageDlg refreshed(f.View(Tariff(FEE_PER_UNIT, DIR_ALL), 0));
    // Both windows get the same size so that their grabbed images can be compared pixel for pixel.
    refreshed.resize(800, 500);
    // This confirms the first view was drawn before it is replaced.
    QCOMPARE(Values(SeriesOf<QStackedBarSeries>(refreshed.PeriodChart(), 0)->barSets()[0]),
             (QList<qreal>{2.0, 0.0, 4.0}) + QList<qreal>(28, 0.0));
    refreshed.SetView(later);
    CUsageDlg fresh(later);
    fresh.resize(800, 500);

    QCOMPARE(refreshed.SummaryText(), fresh.SummaryText());
    // A pointer to member walks the three chart getters with the same checks.
    for (QChart* (CUsageDlg::*chart)() const :
         {&CUsageDlg::PeriodChart, &CUsageDlg::TodayChart, &CUsageDlg::ClosedChart}) {
        QChart* a = (refreshed.*chart)();
        QChart* b = (fresh.*chart)();
        QCOMPARE(a->title(), b->title());
        QCOMPARE(a->series().size(), b->series().size());
        QCOMPARE(a->axes().size(), b->axes().size());
    }
    // The fee line ends at the new fee, against the base fee now drawn.
    QCOMPARE(SeriesOf<QLineSeries>(refreshed.PeriodChart(), 1)->points().last().y(), 15000.0);
    // The new package tariff adds the base fee line, and the fee ends at 14000 plus the 1000 units
    // past 20000, that is 15000.
    QVERIFY(SeriesOf<QLineSeries>(refreshed.PeriodChart(), 2));
    for (int tab = 0; tab < 3; ++tab) {
        refreshed.findChild<QTabWidget*>()->setCurrentIndex(tab);
        fresh.findChild<QTabWidget*>()->setCurrentIndex(tab);
        // Each tab is shown in turn so that every page is compared as drawn.
        QCOMPARE(refreshed.grab().toImage(), fresh.grab().toImage());
    }
}

// A view that shows the same (a second later, nothing counted) leaves the
// charts as they are, but the export takes the newest hours.
void TestUsageDlg::sameDrawingIsNotDrawnAgain()
{
    Fixture f;
    const UsageView view = f.View(Tariff(FEE_PER_UNIT, DIR_ALL), 1536);
    CUsageDlg dlg(view);
    // The series pointer is kept so that its identity shows whether the chart was rebuilt.
    QAbstractSeries* bars = dlg.PeriodChart()->series().value(0);
    UsageView later = view;
    later.now += 1;
    // A later now and a new hourly row change nothing the charts draw.
    later.rows.push_back({FirstHourOf(DayFromDate(2026, 12, 3)) + 15, false, {1, 0, 1, 0, 1}});
    dlg.SetView(later);
    // The same series object means the chart was not drawn again, yet the view's rows are taken
    // for the export.
    QCOMPARE(dlg.PeriodChart()->series().value(0), bars);
    QCOMPARE(dlg.View().rows, later.rows);

    // A change to today's hour 15 changes today's drawing, so the series are replaced.
    later.todayHours[15].nUpBytes += 1;
    dlg.SetView(later);
    QVERIFY(dlg.PeriodChart()->series().value(0) != bars);
}

void TestUsageDlg::deletedWhenClosed()
{
    Fixture f;
    // QPointer turns null once the window is deleted; QTRY_VERIFY runs the event loop so that a
    // deferred deletion can happen.
    QPointer<CUsageDlg> dlg = new CUsageDlg(f.View(Tariff(FEE_PER_UNIT, DIR_ALL), 0));
    dlg->show();
    dlg->close();
    QTRY_VERIFY(dlg.isNull());
}

namespace {

// A period's and today's applications: "big" moved most bytes, "pricey"
// was charged most (downloads charged).
UsageView WithApps(const Fixture& f)
{
    UsageView view = f.View(Tariff(FEE_PER_UNIT, DIR_DOWNLOAD), 1000);
    // The entries give down, up, the two datagram counts and charged bytes. big moved 8000 bytes
    // and pricey 6000; the other-applications entry moved 18000. Together they hold 10000 charged
    // bytes.
    view.periodApps = {{"big", {3000, 5000, 3, 5, 3000}},
                       {"pricey", {6000, 0, 6, 0, 6000}},
                       {kOtherApplication, {9000, 9000, 9, 9, 1000}}};
    view.todayApps = {{"pricey", {1000, 0, 1, 0, 1000}}, {kOtherApplication, {5, 0, 1, 0, 5}}};
    return view;
}

QStringList Column(QTableWidget* table, int column)
{
    QStringList cells;
    for (int r = 0; r < table->rowCount(); ++r)
        cells << table->item(r, column)->text();
    return cells;
}

} // namespace

void TestUsageDlg::appsByBytesAndByWon()
{
    Fixture f;
    CUsageDlg dlg(WithApps(f));
    auto* tabs = dlg.findChild<QTabWidget*>();
    // The fourth tab holds the tables per application.
    QCOMPARE(tabs->count(), 4);
    QCOMPARE(tabs->tabText(3), QStringLiteral("앱별"));
    // By bytes: big (8000) before pricey (6000); "기타" last though largest.
    QCOMPARE(Column(dlg.PeriodApps(), 0),
             (QStringList{"big", "pricey", QString::fromUtf8(kOtherApplication)}));
    // 1000 won shared by 10000 charged bytes: 300, 600, 100.
    QCOMPARE(Column(dlg.PeriodApps(), 4), (QStringList{"약 300원", "약 600원", "약 100원"}));
    // Today's share is of the period's charged bytes.
    QCOMPARE(Column(dlg.TodayApps(), 4), (QStringList{"약 100원", "약 1원"}));
    // Today's rows share the period's fee by the period's charged bytes: 1000 of 10000 gives 100,
    // and 5 of 10000 gives 0.5, shown as 1. Index 1 orders the rows by won, with pricey at 600
    // before big at 300, while the other-applications row still comes last.
    dlg.AppOrderBox()->setCurrentIndex(1);
    QCOMPARE(Column(dlg.PeriodApps(), 0),
             (QStringList{"pricey", "big", QString::fromUtf8(kOtherApplication)}));

    // The charged direction in colour, the other grey; "기타" explained.
    QTableWidgetItem* down = dlg.PeriodApps()->item(0, 1);
    QTableWidgetItem* up = dlg.PeriodApps()->item(0, 2);
    // Download is the charged direction under this tariff, so its cell is coloured and the upload
    // cell is grey.
    QVERIFY(down->foreground().color().saturation() > 0);
    QCOMPARE(up->foreground().color().saturation(), 0);
    // Row 2 is the other-applications entry and carries an explanatory tooltip; named applications
    // carry none.
    QVERIFY(dlg.PeriodApps()->item(2, 0)->toolTip().contains(QStringLiteral("포워딩")));
    QVERIFY(dlg.PeriodApps()->item(0, 0)->toolTip().isEmpty());

    // A new view with other applications is drawn.
    UsageView later = WithApps(f);
    // An application new to today must appear as a third row after SetView.
    later.todayApps["new"] = {1, 1, 1, 1, 0};
    dlg.SetView(later);
    QCOMPARE(dlg.TodayApps()->rowCount(), 3);
}

void TestUsageDlg::appsExportAsCsv()
{
    Fixture f;
    CUsageDlg dlg(WithApps(f));
    QTemporaryDir dir;
    QString error;
    QVERIFY2(dlg.ExportAppsCsv(dir.filePath(QStringLiteral("apps.csv")), &error),
             qPrintable(error));
    QFile file(dir.filePath(QStringLiteral("apps.csv")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The expected file is the byte-order mark, the header, the period's rows and then today's,
    // with won figures rounded as in the tables.
    QCOMPARE(file.readAll(),
             "\xEF\xBB\xBF" +
                 QStringLiteral("범위,앱,받은 바이트,보낸 바이트,받은 데이터그램,보낸 데이터그램,"
                                "요금 바이트,요금(원)\n"
                                "이번 기간,big,3000,5000,3,5,3000,300\n"
                                "이번 기간,pricey,6000,0,6,0,6000,600\n"
                                "이번 기간,기타,9000,9000,9,9,1000,100\n"
                                "오늘,pricey,1000,0,1,0,1000,100\n"
                                "오늘,기타,5,0,1,0,5,1\n")
                     .toUtf8());
    // As with the hourly export, an unwritable path fails, and the error names it.
    QVERIFY(!dlg.ExportAppsCsv(dir.filePath(QStringLiteral("missing/apps.csv")), &error));
    QVERIFY(error.contains(QStringLiteral("missing/apps.csv")));
}

void TestUsageDlg::noClosedPeriodSaysSo()
{
    Fixture f;
    UsageView view = f.View(Tariff(FEE_PER_UNIT, DIR_ALL), 0);
    // With no closed period, the chart's title carries the no-periods text and the chart has
    // neither series nor axes.
    view.closedPeriods.clear();
    CUsageDlg dlg(view);
    QCOMPARE(dlg.ClosedChart()->title(), QString::fromUtf8(kNoClosedPeriodsText));
    QVERIFY(dlg.ClosedChart()->series().isEmpty());
    QVERIFY(dlg.ClosedChart()->axes().isEmpty());
}

// Without a billing day the count has no period: the chart shows the days
// since it began, the words the count since then and no period's end.
void TestUsageDlg::manualCountHasNoInventedPeriod()
{
    Fixture f;
    MeterSettings manual = Tariff(FEE_PER_UNIT, DIR_ALL);
    // BILLING_MANUAL means no billing day; the empty list passes no closed periods.
    manual.nBillingDay = BILLING_MANUAL;
    CUsageDlg dlg(MakeUsageView(f.history, manual, 1536, DayFromDate(2026, 12, 1), kNow, {}));
    auto* bars = SeriesOf<QStackedBarSeries>(dlg.PeriodChart(), 0);
    // Only the three counted days appear, with no padding to a period's end.
    QCOMPARE(Values(bars->barSets()[0]), (QList<qreal>{2.0, 0.0, 4.0}));
    const QString text = dlg.SummaryText();
    // The count began two days before today, so today is its third day.
    QVERIFY2(text.contains(QStringLiteral("청구일 없이 2026-12-01부터 센 지 3일째.")),
             qPrintable(text));
    // The projection names the day it runs to: 30 days from the start.
    QVERIFY(text.contains(
        QStringLiteral("지금까지 1,536원. 이대로 쓰면 2026-12-30(센 지 30일)까지 예상")));
    // Without a period, neither the period's end nor the days remaining are mentioned.
    QVERIFY(!text.contains(QStringLiteral("기간 끝")));
    QVERIFY(!text.contains(QStringLiteral("남은 날")));
    QCOMPARE(dlg.PeriodChart()->title(), QStringLiteral("센 날부터, 날마다 (12/1 ~ 12/3)"));
}

void TestUsageDlg::wonAxisLabelsCarryTheUnit()
{
    Fixture f;
    // A package tariff, so that fees appear on both charts.
    CUsageDlg dlg(f.View(Tariff(FEE_BASE_PACKAGE, DIR_ALL), 20500));
    for (QChart* chart : {dlg.PeriodChart(), dlg.ClosedChart()}) {
        bool found = false;
        for (QAbstractAxis* axis : chart->axes(Qt::Vertical))
            if (auto* value = qobject_cast<QValueAxis*>(axis);
                value && value->labelFormat().endsWith(QStringLiteral("원"))) {
                found = true;
                QVERIFY(value->titleText().isEmpty());
            }
        QVERIFY(found);
        // Numbers are localised with a locale whose thousands separator is a comma.
        QVERIFY(chart->localizeNumbers());
        QCOMPARE(chart->locale().groupSeparator(), QStringLiteral(","));
    }
}

// The export's file dialog speaks Korean once Qt's own translations are
// loaded as the program loads them.
void TestUsageDlg::fileDialogInKorean()
{
    // This dialog is built before any translation is loaded. The non-native dialog has real
    // widgets, found by their object names.
    QFileDialog english(nullptr, QStringLiteral("사용량 내보내기"));
    english.setOption(QFileDialog::DontUseNativeDialog);
    english.setAcceptMode(QFileDialog::AcceptSave);
    const QString lookIn = english.findChild<QLabel*>(QStringLiteral("lookInLabel"))->text();
    const QString cancel =
        english.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->text();
    QCOMPARE(lookIn, QStringLiteral("Look in:"));

    // Loads Qt's own Korean translations into the application; only dialogs built afterwards pick
    // them up.
    QVERIFY(LoadQtKoreanTranslations(*qApp));
    QFileDialog korean(nullptr, QStringLiteral("사용량 내보내기"));
    korean.setOption(QFileDialog::DontUseNativeDialog);
    korean.setAcceptMode(QFileDialog::AcceptSave);
    const QString koreanLookIn = korean.findChild<QLabel*>(QStringLiteral("lookInLabel"))->text();
    const QString koreanCancel =
        korean.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->text();
    // The first dialog's texts were read before loading, so they stay English.
    QCOMPARE(cancel, QStringLiteral("Cancel"));
    QVERIFY(koreanLookIn.contains(QStringLiteral("찾기")));
    QCOMPARE(koreanCancel, QStringLiteral("취소"));
}

QTEST_MAIN(TestUsageDlg)
#include "tst_usagedlg.moc"

void TestUsageDlg::carrierFigureIsHandedOnOrRefused()
{
    // Message boxes are recorded instead of shown.
    RecordingMessageBoxes boxes;
    SetMessageBoxes(&boxes);
    Fixture f;
    CUsageDlg dlg(f.View(Tariff(FEE_PER_UNIT, DIR_ALL), 0));
    QVERIFY(dlg.findChild<QPushButton*>(QStringLiteral("IDC_SET_USED")));
    QCOMPARE(dlg.findChild<QPushButton*>(QStringLiteral("IDC_SET_USED"))->text(),
             QStringLiteral("통신사 사용량 맞추기..."));
    QList<qint64> reported;
    // The lambda appends each reported figure, and the signal reaches it at once because both
    // objects live on this thread.
    connect(&dlg, &CUsageDlg::usedReported, this, [&](qint64 bytes) { reported << bytes; });
    // Surrounding spaces and comma grouping are accepted, and 1,234,567 is reported as one figure.
    QVERIFY(dlg.SubmitUsed(QStringLiteral(" 1,234,567 ")));
    // Text with a unit is refused with a message box that quotes the input. An empty entry is
    // refused with a box as well, making two boxes in all.
    QVERIFY(!dlg.SubmitUsed(QStringLiteral("12 GB")));
    QVERIFY(!dlg.SubmitUsed(QString()));
    // The recorder is removed before the checks, because a failing QCOMPARE returns at once and
    // would otherwise leave a pointer to this destroyed local installed.
    SetMessageBoxes(nullptr);
    QCOMPARE(reported, QList<qint64>{1234567});
    QCOMPARE(boxes.shown.size(), 2);
    QVERIFY(boxes.shown[0].text.contains(QStringLiteral("\"12 GB\"")));
}
