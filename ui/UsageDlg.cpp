#include "UsageDlg.h"

#include "Budget.h"
#include "MessageBoxes.h"
#include "UsageCsv.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QSaveFile>
#include <QStackedBarSeries>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace {

constexpr double kBytesPerMb = 1024.0 * 1024.0;

QString Day(DayNumber day)
{
    return QString::fromStdString(FormatDay(day));
}

// "14" for a day of the period chart.
QString DayOfMonth(DayNumber day)
{
    return QString::number(Day(day).mid(8, 2).toInt());
}

// "12/14" for a day label.
QString MonthDay(DayNumber day)
{
    const QString text = Day(day);
    return QStringLiteral("%1/%2").arg(text.mid(5, 2).toInt()).arg(text.mid(8, 2).toInt());
}

QString Megabytes(double bytes)
{
    return QString::number(bytes / kBytesPerMb, 'f', bytes < 10 * kBytesPerMb ? 1 : 0);
}

// The direction the user pays for stands out; the other is pale.
void Emphasise(QBarSet* down, QBarSet* up, int nDirection)
{
    const QColor downColor(0x2b, 0x6c, 0xb0);
    const QColor upColor(0xe0, 0x7b, 0x20);
    const QColor pale(0xc8, 0xc8, 0xc8);
    down->setColor(nDirection == DIR_UPLOAD ? pale : downColor);
    up->setColor(nDirection == DIR_DOWNLOAD ? pale : upColor);
}

// Download and upload stacked, in MB, one bar per entry.
QStackedBarSeries* DirectionBars(const std::vector<UsageCounts>& entries, int nDirection)
{
    auto* down = new QBarSet(QStringLiteral("받은 데이터 (MB)"));
    auto* up = new QBarSet(QStringLiteral("보낸 데이터 (MB)"));
    for (const UsageCounts& c : entries) {
        *down << double(c.nDownBytes) / kBytesPerMb;
        *up << double(c.nUpBytes) / kBytesPerMb;
    }
    Emphasise(down, up, nDirection);
    auto* series = new QStackedBarSeries;
    series->append(down);
    series->append(up);
    return series;
}

QChart* NewChart()
{
    auto* chart = new QChart;
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setAnimationOptions(QChart::NoAnimation);
    return chart;
}

// A chart emptied of its series and axes, with a new title, to be filled.
void Clear(QChart* chart, const QString& title)
{
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
    chart->setTitle(title);
}

QValueAxis* ValueAxis(const QString& title, double max)
{
    auto* axis = new QValueAxis;
    axis->setTitleText(title);
    axis->setRange(0, max > 0 ? max * 1.1 : 1.0);
    axis->applyNiceNumbers();
    axis->setLabelFormat(axis->max() < 10 ? QStringLiteral("%.1f") : QStringLiteral("%.0f"));
    return axis;
}

double StackedMax(const std::vector<UsageCounts>& entries)
{
    double max = 0;
    for (const UsageCounts& c : entries)
        max = std::max(max, double(c.nDownBytes + c.nUpBytes) / kBytesPerMb);
    return max;
}

QChartView* ViewOf(QChart* chart)
{
    auto* view = new QChartView(chart);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(720, 320);
    return view;
}

// Whether two views draw the same window: its charts and its words.
bool SameDrawing(const UsageView& a, const UsageView& b)
{
    return a.period == b.period && a.today == b.today && a.tariff == b.tariff &&
           a.periodDays == b.periodDays && a.cumulativeFees == b.cumulativeFees &&
           a.todayHours == b.todayHours && a.closedPeriods == b.closedPeriods &&
           CUsageDlg::Summary(a) == CUsageDlg::Summary(b);
}

} // namespace

CUsageDlg::CUsageDlg(const UsageView& view, QWidget* parent) : QDialog(parent), m_view(view)
{
    setWindowTitle(QStringLiteral("사용량 보기"));
    setAttribute(Qt::WA_DeleteOnClose);

    m_pSummary = new QLabel(this);
    m_pSummary->setTextFormat(Qt::PlainText);
    m_pSummary->setWordWrap(true);

    m_pPeriodChart = NewChart();
    m_pTodayChart = NewChart();
    m_pClosedChart = NewChart();
    auto* tabs = new QTabWidget(this);
    tabs->addTab(ViewOf(m_pPeriodChart), QStringLiteral("이번 기간"));
    tabs->addTab(ViewOf(m_pTodayChart), QStringLiteral("오늘"));
    tabs->addTab(ViewOf(m_pClosedChart), QStringLiteral("지난 기간"));

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* exportButton =
        buttons->addButton(QStringLiteral("CSV로 내보내기..."), QDialogButtonBox::ActionRole);
    exportButton->setObjectName(QStringLiteral("IDC_EXPORT"));
    QPushButton* setUsed =
        buttons->addButton(QStringLiteral("통신사 사용량 맞추기..."), QDialogButtonBox::ActionRole);
    setUsed->setObjectName(QStringLiteral("IDC_SET_USED"));
    connect(setUsed, &QPushButton::clicked, this, &CUsageDlg::OnSetUsed);
    QPushButton* close = buttons->addButton(QStringLiteral("닫기"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("IDCANCEL"));
    connect(exportButton, &QPushButton::clicked, this, &CUsageDlg::OnExport);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pSummary);
    layout->addWidget(tabs, 1);
    layout->addWidget(buttons);
    Draw();
}

void CUsageDlg::SetView(const UsageView& view)
{
    // Drawing the charts costs far more than making a view: only a change
    // that shows is drawn (while nothing is counted, nothing is).
    const bool redraw = !SameDrawing(m_view, view);
    m_view = view;
    if (redraw)
        Draw();
}

void CUsageDlg::Draw()
{
    m_pSummary->setText(Summary(m_view));
    FillPeriodChart();
    FillTodayChart();
    FillClosedChart();
}

void CUsageDlg::OnSetUsed()
{
    bool ok = false;
    const QString text = QInputDialog::getText(
        this, QStringLiteral("통신사 사용량 맞추기"),
        QStringLiteral("통신사가 알려 준 이번 기간 사용량(바이트):"), QLineEdit::Normal, {}, &ok);
    if (ok)
        SubmitUsed(text);
}

bool CUsageDlg::SubmitUsed(const QString& text)
{
    const std::optional<int64_t> bytes = ParseByteCount(text.toStdString());
    if (!bytes) {
        ShowAppMessage(
            QStringLiteral("사용량은 바이트 수로 적어 주세요: \"%1\"").arg(text.left(40)),
            MessageIcon::Exclamation, this);
        return false;
    }
    emit usedReported(*bytes);
    return true;
}

QString CUsageDlg::SummaryText() const
{
    return m_pSummary->text();
}

QString CUsageDlg::Summary(const UsageView& v)
{
    const FeeProjection& p = v.projection;
    QString text = QStringLiteral("이번 기간 %1 ~ %2, 남은 날 %3일.")
                       .arg(Day(v.period.first), Day(v.period.end - 1))
                       .arg(p.nDaysLeft);
    text += QStringLiteral("\n지금까지 %1원. 이대로 쓰면 기간 끝에 예상 %2원, 최근 %3일처럼 쓰면 "
                           "예상 %4원입니다.")
                .arg(v.nFee)
                .arg(p.nFeeAtPeriodRate)
                .arg(kRecentDays)
                .arg(p.nFeeAtRecentRate);
    if (const std::optional<DailyAllowance>& a = v.allowance) {
        if (a->nUnitsLeft > 0)
            text += QStringLiteral("\n기본 패킷이 %1개 남았습니다: 남은 날 하루에 %2 패킷(약 %3 "
                                   "MB)까지 쓰면 기본 요금 안에 듭니다.")
                        .arg(a->nUnitsLeft)
                        .arg(a->nUnitsPerDay)
                        .arg(Megabytes(double(a->nBytesPerDay)));
        else
            text +=
                QStringLiteral("\n기본 패킷을 모두 썼습니다. 이제부터 추가 패킷 요금이 붙습니다.");
    }
    if (v.budgetToday)
        text += QStringLiteral("\n예산 %1원: 오늘 %2원까지 쓰면 예산 안에 듭니다.")
                    .arg(v.tariff.nBudget)
                    .arg(*v.budgetToday);
    return text;
}

void CUsageDlg::FillPeriodChart() const
{
    QChart* chart = m_pPeriodChart;
    Clear(chart, QStringLiteral("이번 기간, 날마다 (%1 ~ %2)")
                     .arg(MonthDay(m_view.period.first), MonthDay(m_view.period.end - 1)));
    QStackedBarSeries* bars = DirectionBars(m_view.periodDays, m_view.tariff.nDirection);
    chart->addSeries(bars);

    auto* days = new QBarCategoryAxis;
    for (size_t i = 0; i < m_view.periodDays.size(); ++i)
        days->append(DayOfMonth(m_view.period.first + DayNumber(i)));
    chart->addAxis(days, Qt::AlignBottom);
    bars->attachAxis(days);
    QValueAxis* mb = ValueAxis(QStringLiteral("MB"), StackedMax(m_view.periodDays));
    chart->addAxis(mb, Qt::AlignLeft);
    bars->attachAxis(mb);

    auto* fee = new QLineSeries;
    fee->setName(QStringLiteral("누적 요금 (원)"));
    double feeMax = 0;
    for (size_t i = 0; i < m_view.cumulativeFees.size(); ++i) {
        fee->append(double(i), m_view.cumulativeFees[i]);
        feeMax = std::max(feeMax, double(m_view.cumulativeFees[i]));
    }
    chart->addSeries(fee);
    fee->attachAxis(days);
    QLineSeries* base = nullptr;
    if (m_view.tariff.nFeeMode == FEE_BASE_PACKAGE) {
        base = new QLineSeries;
        base->setName(QStringLiteral("기본 요금 (원)"));
        const double last = double(std::max<size_t>(m_view.periodDays.size(), 1) - 1);
        base->append(0, m_view.tariff.nBaseFee);
        base->append(last, m_view.tariff.nBaseFee);
        base->setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
        feeMax = std::max(feeMax, double(m_view.tariff.nBaseFee));
        chart->addSeries(base);
        base->attachAxis(days);
    }
    QValueAxis* won = ValueAxis(QStringLiteral("원"), feeMax);
    chart->addAxis(won, Qt::AlignRight);
    fee->attachAxis(won);
    if (base)
        base->attachAxis(won);
}

void CUsageDlg::FillTodayChart() const
{
    QChart* chart = m_pTodayChart;
    Clear(chart, QStringLiteral("오늘 (%1), 시간마다").arg(Day(m_view.today)));
    QStackedBarSeries* bars = DirectionBars(m_view.todayHours, m_view.tariff.nDirection);
    chart->addSeries(bars);
    auto* hours = new QBarCategoryAxis;
    for (int h = 0; h < int(m_view.todayHours.size()); ++h)
        hours->append(QString::number(h));
    chart->addAxis(hours, Qt::AlignBottom);
    bars->attachAxis(hours);
    QValueAxis* mb = ValueAxis(QStringLiteral("MB"), StackedMax(m_view.todayHours));
    chart->addAxis(mb, Qt::AlignLeft);
    bars->attachAxis(mb);
}

void CUsageDlg::FillClosedChart() const
{
    QChart* chart = m_pClosedChart;
    Clear(chart, QStringLiteral("지난 기간의 요금"));
    auto* fees = new QBarSet(QStringLiteral("요금 (원)"));
    auto* periods = new QBarCategoryAxis;
    double max = 0;
    for (const ClosedPeriod& p : m_view.closedPeriods) {
        *fees << double(p.nFee);
        max = std::max(max, double(p.nFee));
        periods->append(
            QStringLiteral("%1~%2\n%3 MB")
                .arg(MonthDay(p.firstDay), MonthDay(p.lastDay), Megabytes(double(p.nBytes))));
    }
    auto* series = new QBarSeries;
    series->append(fees);
    series->setLabelsVisible(true);
    series->setLabelsFormat(QStringLiteral("@value원"));
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    chart->addSeries(series);
    chart->addAxis(periods, Qt::AlignBottom);
    series->attachAxis(periods);
    QValueAxis* won = ValueAxis(QStringLiteral("원"), max);
    chart->addAxis(won, Qt::AlignLeft);
    series->attachAxis(won);
}

bool CUsageDlg::ExportCsv(const QString& path, QString* error) const
{
    QSaveFile file(path);
    const QByteArray csv = QByteArray::fromStdString(FormatUsageCsv(m_view.rows));
    if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

void CUsageDlg::OnExport()
{
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("사용량 내보내기"), QDir::home().filePath("gavelstrand-usage.csv"),
        QStringLiteral("CSV 파일 (*.csv)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!ExportCsv(path, &error))
        ShowAppMessage(QStringLiteral("사용량을 저장하지 못했습니다.\n%1").arg(error),
                       MessageIcon::Exclamation, this);
}
