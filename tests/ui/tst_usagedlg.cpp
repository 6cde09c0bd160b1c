#include "UsageDlg.h"

#include "MessageBoxes.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QLineSeries>
#include <QPointer>
#include <QPushButton>
#include <QStackedBarSeries>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr double kMb = 1024.0 * 1024.0;

// The usage file as the program writes it.
class FixtureStorage : public IUsageStorage
{
public:
    explicit FixtureStorage(std::string text) : m_text(std::move(text)) {}
    std::optional<std::string> ReadAll(std::string&) override { return m_text; }
    bool Append(std::string_view, std::string_view, std::string&) override { return true; }
    bool Replace(std::string_view, std::string&) override { return true; }
    std::string MoveAside() override { return {}; }

private:
    std::string m_text;
};

const DayNumber kToday = DayFromDate(2026, 12, 3);
const LocalSeconds kNow = LocalSeconds(kToday) * kSecondsPerDay + 15 * 3600;

// December 1 to 3 of a period that began on the 1st; 2 MB down, 1 MB up on
// the 1st; nothing on the 2nd; 4 MB down at 09 and 1 MB up at 14 on the 3rd.
const char* const kFixture = "gavelstrand-usage 1\n"
                             "2026-11-30 23\t999\t999\t1\t1\t999\n"
                             "2026-12-01 10\t2097152\t1048576\t1500\t700\t2097152\n"
                             "2026-12-03 09\t4194304\t0\t3000\t0\t4194304\n"
                             "2026-12-03 14\t0\t1048576\t0\t800\t0\n";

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
    FixtureStorage storage{kFixture};
    CUsageHistory history{storage};
    Fixture() { history.Load(kToday); }
    UsageView View(const MeterSettings& tariff, int64_t nUnits) const
    {
        return MakeUsageView(
            history, tariff, nUnits, DayFromDate(2026, 12, 1), kNow,
            {{DayFromDate(2026, 11, 1), DayFromDate(2026, 11, 30), 30000, 30000LL * 4096, 24000},
             {DayFromDate(2026, 10, 1), DayFromDate(2026, 10, 31), 100, 409600, 14000}});
    }
};

template <class T> T* SeriesOf(QChart* chart, int index)
{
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
};

void TestUsageDlg::periodBarsPerDay()
{
    Fixture f;
    CUsageDlg dlg(f.View(Tariff(FEE_PER_UNIT, DIR_ALL), 1536));
    auto* bars = SeriesOf<QStackedBarSeries>(dlg.PeriodChart(), 0);
    QVERIFY(bars);
    QCOMPARE(bars->count(), 2);
    QCOMPARE(Values(bars->barSets()[0]), (QList<qreal>{2.0, 0.0, 4.0}));
    QCOMPARE(Values(bars->barSets()[1]), (QList<qreal>{1.0, 0.0, 1.0}));
}

void TestUsageDlg::chosenDirectionStandsOut()
{
    Fixture f;
    for (int direction : {DIR_ALL, DIR_DOWNLOAD, DIR_UPLOAD}) {
        CUsageDlg dlg(f.View(Tariff(FEE_PER_UNIT, direction), 0));
        const QList<QBarSet*> sets = SeriesOf<QStackedBarSeries>(dlg.PeriodChart(), 0)->barSets();
        const bool downPale = sets[0]->color().saturation() == 0;
        const bool upPale = sets[1]->color().saturation() == 0;
        QCOMPARE(downPale, direction == DIR_UPLOAD);
        QCOMPARE(upPale, direction == DIR_DOWNLOAD);
    }
}

void TestUsageDlg::feeLineEndsAtTheFeeAgainstTheBaseFee()
{
    Fixture f;
    // 1536 units counted: 512 on the 1st (2 MB charged), 1024 on the 3rd.
    CUsageDlg perUnit(f.View(Tariff(FEE_PER_UNIT, DIR_DOWNLOAD), 1536));
    auto* fee = SeriesOf<QLineSeries>(perUnit.PeriodChart(), 1);
    QVERIFY(fee);
    const QList<QPointF> points = fee->points();
    QCOMPARE(points, (QList<QPointF>{{0, 512}, {1, 512}, {2, 1536}}));
    QCOMPARE(perUnit.PeriodChart()->series().size(), 2); // no base line per unit

    CUsageDlg package(f.View(Tariff(FEE_BASE_PACKAGE, DIR_DOWNLOAD), 20500));
    QCOMPARE(SeriesOf<QLineSeries>(package.PeriodChart(), 1)->points().last().y(), 14500.0);
    auto* base = SeriesOf<QLineSeries>(package.PeriodChart(), 2);
    QVERIFY(base);
    QCOMPARE(base->points(), (QList<QPointF>{{0, 14000}, {2, 14000}}));
}

void TestUsageDlg::todayByTheHour()
{
    Fixture f;
    CUsageDlg dlg(f.View(Tariff(FEE_PER_UNIT, DIR_ALL), 0));
    auto* bars = SeriesOf<QStackedBarSeries>(dlg.TodayChart(), 0);
    QCOMPARE(bars->barSets()[0]->count(), 24);
    QCOMPARE(bars->barSets()[0]->at(9), 4.0);
    QCOMPARE(bars->barSets()[1]->at(14), 1.0);
    double rest = 0;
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
    QCOMPARE(Values(bars->barSets()[0]), (QList<qreal>{24000, 14000}));
}

void TestUsageDlg::summaryInWords()
{
    Fixture f;
    const MeterSettings tariff = Tariff(FEE_BASE_PACKAGE, DIR_ALL);
    const UsageView view = f.View(tariff, 6000);
    const FeeProjection p = ProjectNow(f.history, tariff, 6000, DayFromDate(2026, 12, 1), kNow);
    CUsageDlg dlg(view);
    const QString text = dlg.SummaryText();
    QVERIFY2(text.contains(QStringLiteral("이번 기간 2026-12-01 ~ 2026-12-31, 남은 날 29일.")),
             qPrintable(text));
    // 6000 units in 2 days 15 hours: 70857 by the period's end.
    QCOMPARE(p.nFeeAtPeriodRate, 14000 + 70857 - 20000);
    QVERIFY(text.contains(QStringLiteral("지금까지 14000원. 이대로 쓰면 기간 끝에 예상 %1원")
                              .arg(p.nFeeAtPeriodRate)));
    QVERIFY(text.contains(QStringLiteral("최근 7일처럼 쓰면 예상 %1원").arg(p.nFeeAtRecentRate)));
    // 14000 units left over 29 days.
    QVERIFY(
        text.contains(QStringLiteral("기본 패킷이 14000개 남았습니다: 남은 날 하루에 482 패킷")));

    CUsageDlg spent(f.View(tariff, 20000));
    QVERIFY(spent.SummaryText().contains(QStringLiteral("기본 패킷을 모두 썼습니다.")));
    CUsageDlg perUnit(f.View(Tariff(FEE_PER_UNIT, DIR_ALL), 0));
    QVERIFY(!perUnit.SummaryText().contains(QStringLiteral("기본 패킷")));
    QVERIFY(!perUnit.SummaryText().contains(QStringLiteral("예산")));

    // Under a budget, under either tariff: today's allowance.
    for (const int mode : {FEE_PER_UNIT, FEE_BASE_PACKAGE}) {
        MeterSettings budgeted = Tariff(mode, DIR_ALL);
        budgeted.nBudget = 31000;
        UsageView withBudget = f.View(budgeted, 0);
        withBudget.budgetToday = 950;
        CUsageDlg dlg(withBudget);
        QVERIFY2(dlg.SummaryText().contains(
                     QStringLiteral("예산 31000원: 오늘 950원까지 쓰면 예산 안에 듭니다.")),
                 qPrintable(dlg.SummaryText()));
    }
}

void TestUsageDlg::exportsTheHourlyTable()
{
    Fixture f;
    CUsageDlg dlg(f.View(Tariff(FEE_PER_UNIT, DIR_ALL), 0));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("usage.csv"));
    QString error;
    QVERIFY2(dlg.ExportCsv(path, &error), qPrintable(error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 6); // header, four hours, and the end of the last line
    QCOMPARE(QString::fromUtf8(lines[0]),
             QStringLiteral("시작,시간,받은 바이트,보낸 바이트,받은 데이터그램,보낸 데이터그램,"
                            "요금 바이트"));
    QCOMPARE(lines[2], QByteArray("2026-12-01 10:00,1,2097152,1048576,1500,700,2097152"));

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
    refreshed.resize(800, 500);
    QCOMPARE(Values(SeriesOf<QStackedBarSeries>(refreshed.PeriodChart(), 0)->barSets()[0]),
             (QList<qreal>{2.0, 0.0, 4.0}));
    refreshed.SetView(later);
    CUsageDlg fresh(later);
    fresh.resize(800, 500);

    QCOMPARE(refreshed.SummaryText(), fresh.SummaryText());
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
    QVERIFY(SeriesOf<QLineSeries>(refreshed.PeriodChart(), 2));
    for (int tab = 0; tab < 3; ++tab) {
        refreshed.findChild<QTabWidget*>()->setCurrentIndex(tab);
        fresh.findChild<QTabWidget*>()->setCurrentIndex(tab);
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
    QAbstractSeries* bars = dlg.PeriodChart()->series().value(0);
    UsageView later = view;
    later.now += 1;
    later.rows.push_back({FirstHourOf(DayFromDate(2026, 12, 3)) + 15, false, {1, 0, 1, 0, 1}});
    dlg.SetView(later);
    QCOMPARE(dlg.PeriodChart()->series().value(0), bars);
    QCOMPARE(dlg.View().rows, later.rows);

    later.todayHours[15].nUpBytes += 1;
    dlg.SetView(later);
    QVERIFY(dlg.PeriodChart()->series().value(0) != bars);
}

void TestUsageDlg::deletedWhenClosed()
{
    Fixture f;
    QPointer<CUsageDlg> dlg = new CUsageDlg(f.View(Tariff(FEE_PER_UNIT, DIR_ALL), 0));
    dlg->show();
    dlg->close();
    QTRY_VERIFY(dlg.isNull());
}

QTEST_MAIN(TestUsageDlg)
#include "tst_usagedlg.moc"

void TestUsageDlg::carrierFigureIsHandedOnOrRefused()
{
    RecordingMessageBoxes boxes;
    SetMessageBoxes(&boxes);
    Fixture f;
    CUsageDlg dlg(f.View(Tariff(FEE_PER_UNIT, DIR_ALL), 0));
    QVERIFY(dlg.findChild<QPushButton*>(QStringLiteral("IDC_SET_USED")));
    QCOMPARE(dlg.findChild<QPushButton*>(QStringLiteral("IDC_SET_USED"))->text(),
             QStringLiteral("통신사 사용량 맞추기..."));
    QList<qint64> reported;
    connect(&dlg, &CUsageDlg::usedReported, this, [&](qint64 bytes) { reported << bytes; });
    QVERIFY(dlg.SubmitUsed(QStringLiteral(" 1,234,567 ")));
    QVERIFY(!dlg.SubmitUsed(QStringLiteral("12 GB")));
    QVERIFY(!dlg.SubmitUsed(QString()));
    SetMessageBoxes(nullptr);
    QCOMPARE(reported, QList<qint64>{1234567});
    QCOMPARE(boxes.shown.size(), 2);
    QVERIFY(boxes.shown[0].text.contains(QStringLiteral("\"12 GB\"")));
}
